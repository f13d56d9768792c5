ardour {
	["type"]    = "dsp",
	name        = "Wendle Test Tone",
	category    = "Utility",
	license     = "MIT",
	author      = "Wendle Audio",
	description = [[Two sines, 220 Hz left and 330 Hz right, counted from the moment the transport starts; silence while it stands]]
}

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

function dsp_init (rate)
	sample_rate = rate
end

local position = 0

function dsp_run (ins, outs, n_samples)
	local rolling = Session:transport_rolling ()
	if not rolling then
		position = 0
	end
	for c = 1, 2 do
		local frequency = c == 1 and 220 or 330
		local out = outs[c]:array ()
		for s = 1, n_samples do
			if rolling then
				out[s] = 0.5 * math.sin (2 * math.pi * frequency * (position + s - 1) / sample_rate + 0.5)
			else
				out[s] = 0
			end
		end
	end
	if rolling then
		position = position + n_samples
	end
end
