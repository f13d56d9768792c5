#pragma once

/** True in builds instrumented by ThreadSanitizer, which runs threaded code
    many times slower; long threaded tests do a fraction of their work there.
*/
#if defined(__SANITIZE_THREAD__)
constexpr bool threadSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool threadSanitizerBuild = true;
#else
constexpr bool threadSanitizerBuild = false;
#endif
#else
constexpr bool threadSanitizerBuild = false;
#endif
