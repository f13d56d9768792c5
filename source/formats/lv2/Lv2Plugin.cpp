#include "formats/lv2/Lv2Plugin.h"
#include "formats/HostCall.h"
#include "formats/lv2/Lv2Features.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>

#include <cmath>
#include <cstring>
#include <optional>

namespace
{
/** The largest block the host's options promise, or 0 where they say nothing usable. */
int maximumBlockLengthFromOptions (const LV2_Feature* const* features, const LV2_URID_Map* map)
{
    const auto* options = static_cast<const LV2_Options_Option*> (findLv2Feature (features, LV2_OPTIONS__options));
    if (options == nullptr || map == nullptr)
        return 0;

    const auto maxBlockLength = map->map (map->handle, LV2_BUF_SIZE__maxBlockLength);
    const auto atomInt = map->map (map->handle, LV2_ATOM__Int);
    for (auto* option = options; option->key != 0; ++option)
        if (option->key == maxBlockLength && option->type == atomInt && option->size == sizeof (int32_t) &&
            option->value != nullptr)
        {
            int32_t value;
            std::memcpy (&value, option->value, sizeof (value));
            if (value > 0)
                return value;
        }
    return 0;
}

/** The digit of each character of the framework's base64 text, -1 for a character it never writes. */
int base64Digit (char c)
{
    // The framework's own alphabet, in the order of the digits.
    static constexpr char alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    const auto* found = c != '\0' ? std::strchr (alphabet, c) : nullptr;
    return found != nullptr ? (int) (found - alphabet) : -1;
}

/** The host state blob of a state text, or nothing where the text is not one
    that saving writes.

    The text is what MemoryBlock::toBase64Encoding writes: the blob's size in
    decimal, a '.', then the blob's bits six at a time, lowest first, one
    character of the alphabet above each, the last one's unused bits zero.
    The framework's decoder sizes its block from that count before it reads
    any further, so a count that is negative, past 32 bits or merely huge
    throws or takes that much memory; each part is checked here first.
*/
std::optional<juce::MemoryBlock> decodeStateText (const char* text, size_t length)
{
    const auto* dot = static_cast<const char*> (std::memchr (text, '.', length));
    if (dot == nullptr || dot == text || text[0] == '0')
        return std::nullopt;

    size_t blobSize = 0;
    for (const auto* c = text; c < dot; ++c)
    {
        if (*c < '0' || *c > '9')
            return std::nullopt;
        blobSize = blobSize * 10 + (size_t) (*c - '0');
        if (blobSize > FormatBridge::maximumStateSize)
            return std::nullopt;
    }

    const auto* digits = dot + 1;
    const auto numDigits = (size_t) (text + length - digits);
    if (numDigits != (blobSize * 8 + 5) / 6)
        return std::nullopt;

    for (size_t i = 0; i < numDigits; ++i)
        if (base64Digit (digits[i]) < 0)
            return std::nullopt;

    const auto bitsInLastDigit = (int) (blobSize * 8 - (numDigits - 1) * 6);
    if ((base64Digit (digits[numDigits - 1]) >> bitsInLastDigit) != 0)
        return std::nullopt;

    juce::MemoryBlock blob;
    if (!blob.fromBase64Encoding (juce::String::fromUTF8 (text, (int) length)))
        return std::nullopt;
    return blob;
}

Lv2Plugin* asPlugin (LV2_Handle handle)
{
    return static_cast<Lv2Plugin*> (handle);
}
} // namespace

const char* Lv2Plugin::stateKey()
{
    return WENDLE_LV2_URI ":StateString";
}

Lv2Plugin::Lv2Plugin (double rate, const LV2_Feature* const* features) :
    inlineDisplay (bridge, rate, features), sampleRate (rate),
    uridMap (static_cast<const LV2_URID_Map*> (findLv2Feature (features, LV2_URID__map)))
{
    if (uridMap != nullptr)
    {
        stateKeyUrid = uridMap->map (uridMap->handle, stateKey());
        atomStringUrid = uridMap->map (uridMap->handle, LV2_ATOM__String);
    }

    if (const auto length = maximumBlockLengthFromOptions (features, uridMap); length > 0)
        maximumBlockSize = length;

    controls.fill (&unconnectedControl);
    lastTaken.fill (0.0f);
}

void Lv2Plugin::connectPort (uint32_t port, void* data)
{
    if (port < firstAudioInputPort)
        controls[port] = data != nullptr ? static_cast<const float*> (data) : &unconnectedControl;
    else if (port < firstAudioOutputPort)
        inputs[port - firstAudioInputPort] = static_cast<const float*> (data);
    else if (port < numPorts)
        outputs[port - firstAudioOutputPort] = static_cast<float*> (data);
}

void Lv2Plugin::activate()
{
    bridge.prepare (sampleRate, maximumBlockSize);
}

void Lv2Plugin::run (uint32_t numSamples)
{
    // Looked at before it is cleared: an exchange is a locked write, which
    // would cost a block that has no restore behind it as much as the rest
    // of this function.
    const bool takeAll = takeAllControls.load (std::memory_order_relaxed) && takeAllControls.exchange (false);
    for (uint32_t i = 0; i < controls.size(); ++i)
    {
        // Compared as bits, so a NaN the host leaves in a port is looked at once.
        const float value = *controls[i];
        if (takeAll || std::memcmp (&value, &lastTaken[i], sizeof (float)) != 0)
        {
            lastTaken[i] = value;
            bridge.setValueFromHost ((int) i, value);
        }
    }

    if (inputs[0] == nullptr || inputs[1] == nullptr || outputs[0] == nullptr || outputs[1] == nullptr)
        return;

    bridge.process (inputs.data(), outputs.data(), (int) numSamples);
    inlineDisplay.update (bridge, numSamples);
}

LV2_State_Status Lv2Plugin::saveState (LV2_State_Store_Function store, LV2_State_Handle handle)
{
    if (!hasState())
        return LV2_STATE_ERR_NO_FEATURE;

    const auto text = bridge.getState().toBase64Encoding();
    return store (handle,
                  stateKeyUrid,
                  text.toRawUTF8(),
                  text.getNumBytesAsUTF8() + 1,
                  atomStringUrid,
                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Lv2Plugin::restoreState (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    if (!hasState())
        return LV2_STATE_ERR_NO_FEATURE;

    size_t size = 0;
    uint32_t type = 0, flags = 0;
    const auto* data = static_cast<const char*> (retrieve (handle, stateKeyUrid, &size, &type, &flags));
    if (data == nullptr)
        return LV2_STATE_ERR_NO_PROPERTY;
    if (type != atomStringUrid)
        return LV2_STATE_ERR_BAD_TYPE;
    if (size == 0 || size > FormatBridge::maximumStateSize)
        return LV2_STATE_ERR_UNKNOWN;

    // An atom:String ends with a zero byte, which is not part of the text.
    const auto length = size - (data[size - 1] == '\0' ? 1 : 0);
    const auto state = decodeStateText (data, length);
    if (!state || !bridge.setState (state->getData(), state->getSize()))
        return LV2_STATE_ERR_UNKNOWN;

    takeAllControls = true;
    return LV2_STATE_SUCCESS;
}

namespace
{
LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features)
{
    if (!FormatBridge::isUsableSampleRate (sampleRate))
        return nullptr;

    return hostCall (nullptr, [&]() -> LV2_Handle { return new Lv2Plugin (sampleRate, features); });
}

void connectPort (LV2_Handle instance, uint32_t port, void* data)
{
    hostCall ([&] { asPlugin (instance)->connectPort (port, data); });
}

void activate (LV2_Handle instance)
{
    hostCall ([&] { asPlugin (instance)->activate(); });
}

void run (LV2_Handle instance, uint32_t numSamples)
{
    hostCall ([&] { asPlugin (instance)->run (numSamples); });
}

void deactivate (LV2_Handle)
{
}

void cleanup (LV2_Handle instance)
{
    hostCall ([&] { delete asPlugin (instance); });
}

LV2_State_Status
save (LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t, const LV2_Feature* const*)
{
    return hostCall (LV2_STATE_ERR_UNKNOWN, [&] { return asPlugin (instance)->saveState (store, handle); });
}

LV2_State_Status restore (LV2_Handle instance,
                          LV2_State_Retrieve_Function retrieve,
                          LV2_State_Handle handle,
                          uint32_t,
                          const LV2_Feature* const*)
{
    return hostCall (LV2_STATE_ERR_UNKNOWN, [&] { return asPlugin (instance)->restoreState (retrieve, handle); });
}

LV2_Inline_Display_Image_Surface* renderInlineDisplay (LV2_Handle instance, uint32_t width, uint32_t maxHeight)
{
    return hostCall (nullptr, [&] { return asPlugin (instance)->inlineDisplay.render (width, maxHeight); });
}

const void* extensionData (const char* uri)
{
    static const LV2_State_Interface stateInterface { save, restore };
    static const LV2_Inline_Display_Interface inlineDisplayInterface { renderInlineDisplay };
    return hostCall (nullptr,
                     [&]() -> const void*
                     {
                         if (std::strcmp (uri, LV2_STATE__interface) == 0)
                             return &stateInterface;
                         if (std::strcmp (uri, inlineDisplayInterfaceUri) == 0)
                             return &inlineDisplayInterface;
                         return nullptr;
                     });
}

const LV2_Descriptor descriptor { WENDLE_LV2_URI, instantiate, connectPort,  activate, run,
                                  deactivate,     cleanup,     extensionData };
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
