-- A VST3 preset file saved and loaded through Ardour, as its plug-in window's
-- preset menu does (Ardour 7.3 used to hang in the load):
--   ardour7-lua PresetFile.lua SESSION_DIR
-- Saves the stereo track's Newtlark as a .vstpreset, changes a setting, loads
-- the file and checks that Ardour's view shows the saved value again.
io.stdout:setvbuf ("no")
local session_dir = arg[1]

AudioEngine:set_backend ("None (Dummy)", "", "")
assert (load_session (session_dir, "session"), "cannot open the session")

local processor = Session:route_by_name ("stereo"):nth_plugin (1)
local plugin = processor:to_insert ():plugin (0)
local automatable = processor:to_automatable ()
local mix
for parameter in automatable:all_automatable_params ():iter () do
	local control = automatable:automation_control (parameter, false)
	if control:name () == "DRY/WET" then mix = control end
end
assert (mix, "no DRY/WET control")

-- Ardour holds VST3 values normalised; DRY/WET runs 0..100 % in 0.1 % steps.
local saved, changed = 0.25, 0.75
local function settle () ARDOUR.LuaAPI.usleep (200000) end
mix:set_value (saved, PBD.GroupControlDisposition.NoGroup)
settle ()
local record = plugin:save_preset ("newtlark-check")
assert (record.valid, "the preset was not saved")
mix:set_value (changed, PBD.GroupControlDisposition.NoGroup)
settle ()
assert (math.abs (mix:get_value () - changed) < 1e-6, "the change did not reach Ardour's view")
assert (plugin:load_preset (record), "the preset did not load")
settle ()
local shown = mix:get_value ()
print (string.format ("after loading the preset file Ardour shows DRY/WET %.4f (saved %.4f)", shown, saved))
assert (math.abs (shown - saved) < 1e-6, "Ardour's view does not show the preset's value")
close_session ()
print ("done")
