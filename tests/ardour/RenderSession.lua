-- Ardour session steps for the checks, one per process (Ardour 7.3 corrupts
-- its heap when one process exports twice):
--   ardour7-lua RenderSession.lua build  FORMAT SESSION_DIR WORK_DIR
--       adds a mono and a stereo track, both with strict I/O (Ardour's
--       default for new tracks), each fed by the test signal into Newtlark
--       with the check's settings; saves the session; writes the same input
--       signals and the settings for `newtlark render`.
--   ardour7-lua RenderSession.lua export FORMAT SESSION_DIR WORK_DIR TRACK
--       reopens the saved session and exports TRACK (mono or stereo) alone.
io.stdout:setvbuf ("no")
local step, format, session_dir, work, only = arg[1], arg[2], arg[3], arg[4], arg[5]
local here = assert (os.getenv ("NEWTLARK_ARDOUR_CHECKS"), "NEWTLARK_ARDOUR_CHECKS names this folder")
function ardour () end -- the signal script's header is for Ardour's script loader
dofile (here .. "/TestSignal.lua")
local Wav = dofile (here .. "/Wav.lua")
local Settings = dofile (here .. "/Settings.lua")

local rate, seconds = 48000, 2.5
local frames = math.floor (rate * seconds)
local vst3_uid = "ABCDEF019182FAEB4F7862644E77746C"
local lv2_uri = "urn:oxbend:newtlark"
local float_wav_preset = "9c1f3e3a-5c1e-4f7e-9d0b-6e2a4b7d1a01"

AudioEngine:set_backend ("None (Dummy)", "", "")
assert (load_session (session_dir, "session"), "cannot open the session")

local function add_track (name, channels)
	local track = Session:new_audio_track (channels, 2, nil, 1, name, -1, ARDOUR.TrackMode.Normal, true):front ()
	track:set_strict_io (true)
	local signal = ARDOUR.LuaAPI.new_luaproc (Session, "Newtlark Test Signal")
	assert (not signal:isnil (), "the test signal script is not installed")
	track:add_processor_by_index (signal, 0, nil, true)
	local plugin = format == "VST3"
		and ARDOUR.LuaAPI.new_plugin (Session, vst3_uid, ARDOUR.PluginType.VST3, "")
		or ARDOUR.LuaAPI.new_plugin (Session, lv2_uri, ARDOUR.PluginType.LV2, "")
	assert (not plugin:isnil (), "Ardour does not know the " .. format .. " plug-in")
	track:add_processor_by_index (plugin, 1, nil, true)
	Settings.apply (plugin, format)
	local insert = plugin:to_insert ()
	print (string.format ("%s track: plug-in %d in, %d out", name, insert:input_streams ():n_audio (), insert:output_streams ():n_audio ()))
	assert (track:strict_io ())
	return track
end

if step == "build" then
	local mono = add_track ("mono", 1)
	add_track ("stereo", 2)
	-- Hard left, the mono track reaches the left master channel at unity gain.
	mono:pan_azimuth_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
	-- Ardour hands LV2 parameter values to the plug-in with its next process
	-- cycles; the saved state must hold them.
	ARDOUR.LuaAPI.usleep (500000)
	Session:save_state ("", false, false, false, false, false)
	close_session ()

	Wav.write (work .. "/in-mono.wav", 1, frames, rate, function (_, n) return newtlark_test_sample (0, n, rate) end)
	Wav.write (work .. "/in-stereo.wav", 2, frames, rate, function (c, n) return newtlark_test_sample (c, n, rate) end)
	-- What the LV2 build sees on a mono track: the track's channel left, silence right.
	Wav.write (work .. "/in-mono-left.wav", 2, frames, rate,
	           function (c, n) return c == 0 and newtlark_test_sample (0, n, rate) or 0 end)
	Settings.write_tool_settings (work .. "/tool-settings.txt")
elseif step == "export" then
	-- For measure-export-crashes: the tracks (by name, separated by commas)
	-- whose Newtlark is taken out of the session or switched off first.
	local function listed (variable, name)
		return ("," .. (os.getenv (variable) or "") .. ","):find ("," .. name .. ",", 1, true) ~= nil
	end
	-- The other track is muted and its Newtlark switched off.
	for track in Session:get_tracks ():iter () do
		if listed ("NEWTLARK_EXPORT_REMOVE", track:name ()) then
			assert (track:remove_processor (track:nth_plugin (1), nil, true) == 0, "cannot remove Newtlark")
		elseif listed ("NEWTLARK_EXPORT_SWITCH_OFF", track:name ()) then
			track:nth_plugin (1):deactivate ()
		end
		if track:name () ~= only then
			track:mute_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
			if not track:nth_plugin (1):isnil () then track:nth_plugin (1):deactivate () end
		end
	end
	local exported_plugin = Session:route_by_name (only):nth_plugin (1)
	if format == "LV2" and not exported_plugin:isnil () then Settings.report (exported_plugin) end
	local job = Session:simple_export ()
	job:set_folder (work)
	job:set_name ("ardour-" .. format .. "-" .. only)
	assert (job:set_preset (float_wav_preset), "the float WAV export preset is not installed")
	job:set_range (0, frames)
	assert (job:check_outputs () and job:run_export (), "export failed")
	print ("exported")
	close_session ()
else
	error ("unknown step " .. tostring (step))
end
print ("done")
