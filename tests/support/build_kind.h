#pragma once
// What kind of build the tests run in, where it changes what a test may expect.
namespace klopf_test {

// Under the thread sanitizer every memory access is watched and a program
// runs many times slower, so how long its tones and pauses last says nothing
// about the program there; their order and the threads' races still do.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool build_keeps_time = false;
#else
inline constexpr bool build_keeps_time = true;
#endif

// The thread sanitizer's run-time keeps a thread of its own in the process
// that wakes several times a second, so a count of the process's wake-ups
// says nothing about the program there.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool build_sleeps_when_idle = false;
#else
inline constexpr bool build_sleeps_when_idle = true;
#endif

}  // namespace klopf_test
