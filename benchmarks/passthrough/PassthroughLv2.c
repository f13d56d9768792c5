/* An LV2 plug-in that does no work, with the plug-in's own ports: two audio
   inputs and outputs and eleven control inputs, the last but one the host's
   enable switch. Hosted beside the plug-in, it shows what a host costs per
   block before the plug-in does anything. */
#include <lv2/core/lv2.h>

#include <stdlib.h>
#include <string.h>

enum
{
    controlPortCount = 11,
    firstAudioPort = controlPortCount,
    audioPortCount = 4
};

typedef struct
{
    float* audio[audioPortCount];
} Passthrough;

static LV2_Handle instantiate (const LV2_Descriptor* descriptor,
                               double sampleRate,
                               const char* bundlePath,
                               const LV2_Feature* const* features)
{
    (void) descriptor;
    (void) sampleRate;
    (void) bundlePath;
    (void) features;
    return calloc (1, sizeof (Passthrough));
}

static void connectPort (LV2_Handle instance, uint32_t port, void* data)
{
    if (port >= firstAudioPort && port < firstAudioPort + audioPortCount)
        ((Passthrough*) instance)->audio[port - firstAudioPort] = (float*) data;
}

static void run (LV2_Handle instance, uint32_t frameCount)
{
    Passthrough* self = (Passthrough*) instance;
    for (int channel = 0; channel < 2; ++channel)
        if (self->audio[channel] != NULL && self->audio[channel + 2] != NULL
            && self->audio[channel] != self->audio[channel + 2])
            memcpy (self->audio[channel + 2], self->audio[channel], sizeof (float) * frameCount);
}

static void cleanup (LV2_Handle instance)
{
    free (instance);
}

static const LV2_Descriptor descriptor = {
    "urn:wendle:benchmarks:passthrough", instantiate, connectPort, NULL, run, NULL, cleanup, NULL
};

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index == 0 ? &descriptor : NULL;
}
