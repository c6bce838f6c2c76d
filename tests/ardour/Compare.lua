-- Compares Ardour's exports with `newtlark render` of the same input.
--   ardour7-lua Compare.lua FORMAT WORK_DIR TOLERANCE
io.stdout:setvbuf ("no")
local format, work, tolerance = arg[1], arg[2], tonumber (arg[3])
local here = assert (os.getenv ("NEWTLARK_ARDOUR_CHECKS"), "NEWTLARK_ARDOUR_CHECKS names this folder")
local Wav = dofile (here .. "/Wav.lua")

local failures = 0
local function check (what, ok, detail)
	print ((ok and "ok   " or "FAIL ") .. what .. (detail and ("  (" .. detail .. ")") or ""))
	if not ok then failures = failures + 1 end
end

local function channels (name)
	local _, _, data = Wav.read (work .. "/" .. name)
	return data
end

-- Ardour keeps running the plug-in between creating it and the export, so
-- the tape's wow and flutter stand at another phase than in a fresh render and
-- the repeats land a few samples apart. Until the first repeat (the dry
-- bursts, after DRY / WET) the samples must agree; after it the level of each
-- 50 ms stretch. A track that ran the stereo path on a mono signal would lose
-- every other ping-pong repeat on its left channel.
local first_repeat = math.floor (0.2 * 48000 + 0.3 * 48000 * 0.9)
local window = 2400

local function same (what, host, tool)
	local difference, at = Wav.max_difference (host, tool, first_repeat)
	check (what .. ": samples before the first repeat match newtlark render", difference <= tolerance,
	       string.format ("largest difference %.3g at sample %d", difference, at))
	local worst, worst_at = 0, 0
	for first = first_repeat + 1, #tool - window + 1, window do
		local reference = Wav.rms_db (tool, first, window)
		if reference > -50 then
			local d = math.abs (Wav.rms_db (host, first, window) - reference)
			if d > worst then worst, worst_at = d, first - 1 end
		end
	end
	check (what .. ": level of the repeats matches newtlark render within 1 dB", worst <= 1.0,
	       string.format ("largest difference %.2f dB in the stretch from sample %d", worst, worst_at))
	check (what .. " carries the echo", Wav.peak (host) > 0.05, string.format ("peak %.3f", Wav.peak (host)))
end

-- The mono track: VST3 runs the plug-in in mono; the LV2 build has fixed
-- stereo ports, so Ardour feeds the track's channel left and keeps the left output.
local mono = channels ("ardour-" .. format .. "-mono.wav")
local mono_reference = format == "VST3" and channels ("tool-mono.wav")[1] or channels ("tool-mono-left.wav")[1]
same (format .. " mono track", mono[1], mono_reference)
check (format .. " mono track panned hard left leaves the right channel silent", Wav.peak (mono[2]) == 0)

local stereo = channels ("ardour-" .. format .. "-stereo.wav")
local stereo_reference = channels ("tool-stereo.wav")
same (format .. " stereo track, left", stereo[1], stereo_reference[1])
same (format .. " stereo track, right", stereo[2], stereo_reference[2])

if failures > 0 then
	print (failures .. " check(s) failed")
	os.exit (1)
end
