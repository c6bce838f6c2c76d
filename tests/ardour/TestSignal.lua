ardour {
	["type"]    = "dsp",
	name        = "Newtlark Test Signal",
	category    = "Utility",
	license     = "MIT",
	description = [[Decaying sine bursts at fixed transport positions, one pitch and start per channel.]]
}

-- The same formula writes the input files that `newtlark render` gets, so
-- the track input and the file agree sample for sample.
function newtlark_test_sample (channel, n, rate)
	local start = math.floor ((0.2 + 0.15 * channel) * rate)
	local k = n - start
	if k < 0 or k >= math.floor (0.25 * rate) then return 0 end
	local frequency = 220 * (1.5 ^ channel)
	return 0.5 * math.sin (2 * math.pi * frequency * k / rate) * math.exp (-k / (0.06 * rate))
end

function dsp_ioconfig ()
	return { { audio_in = -1, audio_out = -1 } }
end

local rate = 48000
function dsp_init (r) rate = r end

-- Silence while the transport stands, so only the exported range carries the bursts.
function dsp_run (ins, outs, n_samples)
	local rolling = Session:transport_rolling ()
	local position = Session:transport_sample ()
	for c = 1, #outs do
		local a = outs[c]:array ()
		for i = 1, n_samples do
			a[i] = rolling and newtlark_test_sample (c - 1, position + i - 1, rate) or 0
		end
	end
end
