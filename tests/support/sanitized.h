// Whether the tests run under a sanitizer (address or thread): every step is
// several times slower there, and a thread's start and end many times
// slower still. The longest tests take smaller data under one, through the
// same cases, threads and slices.
#pragma once

namespace testsize {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

// The most slices (slices::limit) a test's run on many threads takes: three
// under a sanitizer (a first, a middle and a last one), otherwise as many as
// the machine has cores.
inline constexpr unsigned kManySlices = kSanitized ? 3 : 0;

}  // namespace testsize
