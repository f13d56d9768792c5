-- Builds the session for the mixer picture test (run by tests/scripts/check-ardour-mixer.py).
--   ardour7-lua mixer-session.lua DIR NAME PLUGIN_URI COLOUR
-- One stereo track, named "Wendle" and coloured COLOUR (0xRRGGBB), runs the
-- test tone into the LV2 plug-in PLUGIN_URI; the session is saved in DIR,
-- whose last component must be NAME for Ardour's editor to open it.
-- Prints "done" last.

local dir, name, plugin_uri, colour = arg[1], arg[2], arg[3], tonumber (arg[4])

assert (create_session (dir, name, 48000), "cannot create the session")
local track = Session:new_audio_track (2, 2, nil, 1, "Wendle", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, false, true):front ()
-- Ardour takes colours as 0xRRGGBBAA.
track:presentation_info_ptr ():set_color (colour * 256 + 255)

local tone = ARDOUR.LuaAPI.new_luaproc (Session, "Wendle Test Tone")
assert (not tone:isnil (), "no test tone script")
track:add_processor_by_index (tone, 0, nil, true)

local plugin = ARDOUR.LuaAPI.new_plugin (Session, plugin_uri, ARDOUR.PluginType.LV2, "")
assert (not plugin:isnil (), "Ardour cannot load " .. plugin_uri)
track:add_processor_by_index (plugin, 1, nil, true)

assert (Session:save_state ("", false, false, false, false, false) == 0, "cannot save the session")
print ("done")
