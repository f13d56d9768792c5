-- Drives Ardour for the host test (run by tests/scripts/check-ardour-session.py).
--   ardour7-lua wendle-session.lua create DIR NAME FORMAT PLUGIN EXPORT_DIR SECONDS [ID=VALUE ...]
--   ardour7-lua wendle-session.lua reload DIR NAME FORMAT PLUGIN EXPORT_DIR SECONDS
-- "create" builds a session whose one track runs the test tone into Wendle,
-- sets Wendle's parameters through Ardour's controls (LV2: by parameter ID,
-- plain values; VST3: by parameter name, normalised values), saves it and
-- exports. "reload" opens the saved session, saves it again and exports.
-- Both print "value ID VALUE" for every parameter as Ardour shows it,
-- "exported PATH" and, last, "done". Ardour exports once per process.

local mode, dir, name, format, plugin_id, export_dir, seconds = arg[1], arg[2], arg[3], arg[4], arg[5], arg[6], tonumber (arg[7])
local sample_rate = 48000
local property_prefix = "property-" .. plugin_id .. ":"

local function find_wendle (route)
	local i = 0
	while true do
		local processor = route:nth_plugin (i)
		if processor:isnil () then
			return nil
		end
		if processor:name () == "Wendle" then
			return processor
		end
		i = i + 1
	end
end

-- The controls Ardour offers for Wendle's parameters, by the key the test uses.
local function controls (processor)
	local result = {}
	if format == "LV2" then
		local automatable = processor:to_automatable ()
		for parameter in automatable:all_automatable_params ():iter () do
			local control = automatable:automation_control (parameter, false)
			local id = control:name ():match ("^" .. property_prefix:gsub ("%p", "%%%0") .. "(.+)$")
			if id then
				result[id] = function (value)
					if value ~= nil then
						control:set_value (value, PBD.GroupControlDisposition.NoGroup)
					end
					return control:get_value ()
				end
			end
		end
	else
		local plugin = processor:to_insert ():plugin (0)
		for i = 0, plugin:parameter_count () - 1 do
			local index = i
			result[plugin:parameter_label (i)] = function (value)
				if value ~= nil then
					ARDOUR.LuaAPI.set_processor_param (processor, index, value)
				end
				return ARDOUR.LuaAPI.get_processor_param (processor, index, true)
			end
		end
	end
	return result
end

local function report (processor)
	for id, control in pairs (controls (processor)) do
		print (string.format ("value %s %.9g", id, control ()))
	end
end

local function export ()
	local exporter = Session:simple_export ()
	assert (exporter:set_preset ("5b6f3d0e-7f0c-4c55-9d8e-3b0e8a5d2a11"), "no float WAV export preset")
	exporter:set_folder (export_dir)
	exporter:set_name (name .. "-" .. mode)
	exporter:set_range (0, seconds * sample_rate)
	assert (exporter:check_outputs (), "nothing to export")
	assert (exporter:run_export (), "export failed")
	print ("exported " .. export_dir .. "/" .. name .. "-" .. mode .. ".wav")
end

local wendle
if mode == "create" then
	assert (create_session (dir, name, sample_rate), "cannot create the session")
	local track = Session:new_audio_track (2, 2, nil, 1, "Wendle", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, false, true):front ()
	local tone = ARDOUR.LuaAPI.new_luaproc (Session, "Wendle Test Tone")
	assert (not tone:isnil (), "no test tone script")
	track:add_processor_by_index (tone, 0, nil, true)

	local plugin_type = format == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3
	wendle = ARDOUR.LuaAPI.new_plugin (Session, plugin_id, plugin_type, "")
	assert (not wendle:isnil (), "Ardour cannot load " .. plugin_id)
	track:add_processor_by_index (wendle, 1, nil, true)

	local available = controls (wendle)
	for i = 8, #arg do
		local id, value = arg[i]:match ("^(.+)=(.+)$")
		assert (available[id], "Ardour shows no control " .. id)
		available[id] (tonumber (value))
	end
else
	assert (load_session (dir, name), "cannot load the session")
	local track = Session:route_by_name ("Wendle")
	assert (not track:isnil (), "no track in the saved session")
	wendle = find_wendle (track)
	assert (wendle, "no Wendle in the saved session")
end

-- The plug-in takes LV2 parameter changes with the next block it runs and
-- glides to new settings over a second, so let the engine run a second and a
-- half; the tone stays silent until the export starts the transport.
local start = AudioEngine:processed_samples ()
local polls = 0
while AudioEngine:processed_samples () - start < 1.5 * sample_rate do
	polls = polls + 1
	assert (polls < 600, "the audio engine does not run")
	ARDOUR.LuaAPI.usleep (100000)
end
assert (Session:save_state ("", false, false, false, false, false) == 0, "cannot save the session")
report (wendle)
export ()
print ("done")
