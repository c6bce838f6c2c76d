-- The settings both tracks get, for the host and for `newtlark render`.
-- Ping-pong and width make a mono result differ from the left half of a
-- stereo one, so a track that ran the stereo path would show.
local Settings = {
	{ id = "pingPong", vst3 = "PING PONG", plain = 1, normalised = 1 },
	{ id = "width", vst3 = "WIDTH", plain = 80, normalised = 0.8 },
	{ id = "mix", vst3 = "DRY/WET", plain = 45, normalised = 0.45 },
	{ id = "echo", vst3 = "REPEATS", plain = 60, normalised = 0.6 },
}

local function controls (plugin)
	local automatable = plugin:to_automatable ()
	local list = {}
	for parameter in automatable:all_automatable_params ():iter () do
		list[#list + 1] = automatable:automation_control (parameter, false)
	end
	return list
end

-- The control Ardour keeps for a setting: VST3 parameters by name, LV2
-- parameters by their property URI.
local function find (plugin, format, setting)
	for _, control in ipairs (controls (plugin)) do
		local name = control:name ()
		if (format == "VST3" and name == setting.vst3)
			or (format == "LV2" and name == "property-urn:oxbend:newtlark:" .. setting.id) then
			return control
		end
	end
	error ("no " .. format .. " control for " .. setting.id)
end

-- Ardour holds VST3 values normalised and LV2 values plain.
function Settings.apply (plugin, format)
	for _, setting in ipairs (Settings) do
		find (plugin, format, setting):set_value (format == "VST3" and setting.normalised or setting.plain,
		                                          PBD.GroupControlDisposition.NoGroup)
	end
end

-- Prints the values Ardour shows for the LV2 parameters of the settings
-- next to the plug-in's own.
function Settings.report (plugin)
	for _, setting in ipairs (Settings) do
		print (string.format ("Ardour shows %s = %s; the plug-in holds %s", setting.id,
		                      find (plugin, "LV2", setting):get_value (), setting.plain))
	end
end

-- One ID=VALUE a line, for `newtlark render --set`.
function Settings.write_tool_settings (path)
	local file = assert (io.open (path, "w"))
	for _, setting in ipairs (Settings) do file:write (setting.id, "=", setting.plain, "\n") end
	file:close ()
end

return Settings
