-- 32-bit float WAV files for the Ardour checks: written for `newtlark render`,
-- read back from Ardour's export and the tool's render.
local Wav = {}

function Wav.write (path, channels, frames, rate, sample)
	local data = {}
	for n = 0, frames - 1 do
		for c = 0, channels - 1 do
			data[#data + 1] = string.pack ("<f", sample (c, n))
		end
	end
	local body = table.concat (data)
	local fmt = string.pack ("<I2I2I4I4I2I2", 3, channels, rate, rate * channels * 4, channels * 4, 32)
	local file = assert (io.open (path, "wb"))
	file:write ("RIFF", string.pack ("<I4", 4 + 8 + #fmt + 8 + #body), "WAVE")
	file:write ("fmt ", string.pack ("<I4", #fmt), fmt)
	file:write ("data", string.pack ("<I4", #body), body)
	file:close ()
end

-- Returns channels, rate and one table of samples per channel (1-based).
function Wav.read (path)
	local file = assert (io.open (path, "rb"))
	local bytes = file:read ("a")
	file:close ()
	assert (bytes:sub (1, 4) == "RIFF" and bytes:sub (9, 12) == "WAVE", path .. ": not a WAV file")
	local pos, format, channels, rate, bits = 13, nil, nil, nil, nil
	while pos + 8 <= #bytes do
		local id = bytes:sub (pos, pos + 3)
		local size = string.unpack ("<I4", bytes, pos + 4)
		local body = pos + 8
		if id == "fmt " then
			format, channels, rate = string.unpack ("<I2I2I4", bytes, body)
			bits = string.unpack ("<I2", bytes, body + 14)
			if format == 0xFFFE then format = string.unpack ("<I2", bytes, body + 24) end
		elseif id == "data" then
			assert (format == 3 and bits == 32, path .. ": expected 32-bit float samples")
			local frames = size // (4 * channels)
			local result = {}
			for c = 1, channels do result[c] = {} end
			local at = body
			for n = 1, frames do
				for c = 1, channels do
					result[c][n], at = string.unpack ("<f", bytes, at)
				end
			end
			return channels, rate, result
		end
		pos = body + size + (size % 2)
	end
	error (path .. ": no data chunk")
end

-- Largest difference between two channels over the first `frames` samples;
-- missing samples count as silence.
function Wav.max_difference (a, b, frames)
	local worst, at = 0, 0
	for n = 1, frames do
		local d = math.abs ((a[n] or 0) - (b[n] or 0))
		if d > worst then worst, at = d, n - 1 end
	end
	return worst, at
end

-- Level in dB of samples first .. first + count - 1 (1-based).
function Wav.rms_db (a, first, count)
	local sum = 0
	for n = first, first + count - 1 do sum = sum + (a[n] or 0) ^ 2 end
	return 10 * math.log (sum / count + 1e-30, 10)
end

function Wav.peak (a)
	local p = 0
	for n = 1, #a do p = math.max (p, math.abs (a[n])) end
	return p
end

return Wav
