#pragma once

/** The IDs of the eleven parameters, also their names in the state tree. */
namespace ParameterIds
{
inline constexpr const char* mix = "mix";
inline constexpr const char* feed = "feed";
inline constexpr const char* depth = "depth";
inline constexpr const char* freq = "freq";
inline constexpr const char* phase = "phase";
inline constexpr const char* lfomix = "lfomix";
inline constexpr const char* waveshape = "waveshape";
inline constexpr const char* time = "time";
inline constexpr const char* trim = "trim";
inline constexpr const char* onoff = "onoff";
inline constexpr const char* sheen = "sheen";
} // namespace ParameterIds
