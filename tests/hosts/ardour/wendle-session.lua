-- Drives Ardour for the host test (run by tests/scripts/check-ardour-session.py).
--   ardour7-lua wendle-session.lua create DIR NAME FORMAT PLUGIN EXPORT_DIR SECONDS [NAME=VALUE ...]
--   ardour7-lua wendle-session.lua reload DIR NAME FORMAT PLUGIN EXPORT_DIR SECONDS
--   ardour7-lua wendle-session.lua bypass DIR NAME FORMAT PLUGIN EXPORT_DIR SECONDS
-- "create" builds a session whose one track runs the test tone into Wendle,
-- sets Wendle's parameters through Ardour's controls (by parameter name; LV2:
-- plain values, VST3: normalised values), saves it and exports. "reload"
-- opens the saved session, saves it again and exports; "bypass" opens it,
-- turns the plug-in off as the strip's button does, and exports. All print
-- "loaded NAME=VALUE" for every control as Ardour shows it once the plug-in is
-- loaded, "value NAME=VALUE" as it shows them before the export, "exported
-- PATH" and, last, "done"; "create" also prints "labels NAME=LABEL,..." for
-- each control with labelled values and "preset NAME" for each preset Ardour
-- lists. Ardour exports once per process.

local mode, dir, name, format, plugin_id, export_dir, seconds = arg[1], arg[2], arg[3], arg[4], arg[5], arg[6], tonumber (arg[7])
local sample_rate = 48000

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

-- The controls Ardour offers for Wendle's parameters, by their names (LV2:
-- plain values, VST3: normalised values).
local function controls (processor)
	local result = {}
	local plugin = processor:to_insert ():plugin (0)
	local which = 0
	for i = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_is_control (i) and plugin:parameter_is_input (i) then
			local index = which
			result[plugin:parameter_label (i)] = function (value)
				if value ~= nil then
					ARDOUR.LuaAPI.set_processor_param (processor, index, value)
				end
				return ARDOUR.LuaAPI.get_processor_param (processor, index, true)
			end
			which = which + 1
		end
	end
	return result
end

local function report (processor, what)
	for id, control in pairs (controls (processor)) do
		print (string.format ("%s %s=%.9g", what, id, control ()))
	end
end

-- The labels Ardour offers for each control that has them, in value order,
-- and the presets it lists for the plug-in.
local function report_labels_and_presets (processor)
	local plugin = processor:to_insert ():plugin (0)
	for i = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_is_control (i) and plugin:parameter_is_input (i) then
			local _, descriptor = plugin:get_parameter_descriptor (i, ARDOUR.ParameterDescriptor ())
			local points = {}
			for label, value in pairs (ARDOUR.LuaAPI.desc_scale_points (descriptor[2])) do
				points[#points + 1] = { label = label, value = value }
			end
			table.sort (points, function (a, b) return a.value < b.value end)
			local labels = {}
			for _, point in ipairs (points) do
				labels[#labels + 1] = point.label
			end
			if #labels > 0 then
				print (string.format ("labels %s=%s", plugin:parameter_label (i), table.concat (labels, ",")))
			end
		end
	end
	for info in ARDOUR.LuaAPI.list_plugins ():iter () do
		if info.unique_id == plugin_id and info.type == plugin:get_info ().type then
			for preset in info:get_presets (false):iter () do
				print ("preset " .. preset.label)
			end
		end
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

	report (wendle, "loaded")
	report_labels_and_presets (wendle)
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
	report (wendle, "loaded")
	if mode == "bypass" then
		wendle:to_insert ():enable (false)
	end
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
report (wendle, "value")
export ()
print ("done")
