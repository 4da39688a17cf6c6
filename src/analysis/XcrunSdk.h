// On a Mac, the SDK that the developer tools name: the system root when none was given.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace obrelle {

// The developer tools answer at once; one that hangs must not hold the start of a report or
// of the window for long.
inline constexpr std::chrono::milliseconds kXcrunTimeLimit{3000};

// The folder that `xcrun --show-sdk-path` prints, xcrun found on PATH; none when there is no
// xcrun, it cannot be started, it ends with a failure, runs out of time, or prints anything but
// the absolute path of an existing folder.
std::optional<std::string> sdkFromXcrun(std::chrono::milliseconds timeLimit = kXcrunTimeLimit);

}  // namespace obrelle
