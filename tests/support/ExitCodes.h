// The exit code of every failure and cancel (-1) as the waiting parent reads it: 255 on POSIX
// (the low byte), 0xFFFFFFFF on Windows (read as an int: -1).
#pragma once

namespace mendwell::test {

#ifdef _WIN32
inline constexpr int kFailureExitCode = -1;
#else
inline constexpr int kFailureExitCode = 255;
#endif

}  // namespace mendwell::test
