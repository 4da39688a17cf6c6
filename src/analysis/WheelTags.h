// What a Python wheel's tags promise of the Mach-O files in it: the architectures of its
// macOS platform tags ("macosx_11_0_arm64") and the newest macOS each may need.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace obrelle {

// A macOS version as a platform tag writes it: macosx_10_9 is 10.9.
struct MacosVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;

  std::string text() const { return std::to_string(major) + "." + std::to_string(minor); }
  auto operator<=>(const MacosVersion&) const = default;
};

// One macOS platform tag: the oldest macOS it is for and the architectures it names, as
// slices are named ("x86_64", "arm64", "i386").
struct MacosPlatformTag {
  std::string tag;
  MacosVersion version;
  std::vector<std::string> architectures;
};

// The platform tag read, when it is a macOS one whose architecture is known; none for any
// other ("linux_x86_64", "any", "macosx_11_arm64", "macosx_11_0_sparc").
std::optional<MacosPlatformTag> macosPlatformTag(std::string_view tag);

// The platform tags of a wheel's WHEEL file, each of its "Tag:" lines (whose parts may be
// compressed sets: "py3-none-macosx_10_9_x86_64.macosx_11_0_arm64"), in the order written.
std::vector<std::string> platformTagsOfWheelFile(std::string_view text);

// The platform tags of a wheel's file name ("name-1.0-cp312-cp312-macosx_11_0_arm64.whl");
// none for a name that is no wheel's.
std::vector<std::string> platformTagsOfWheelName(std::string_view fileName);

// One architecture that a wheel's tags require of every Mach-O file in it, with the newest
// macOS its slice may need: the highest version among the tags that name it.
struct WheelArchitecture {
  std::string architecture;
  MacosVersion highestMinimum;
  std::string tag;  // the first tag that allows highestMinimum
};

// What the wheel's platform tags together require, in the order first named; tags of other
// platforms take no part.
std::vector<WheelArchitecture> wheelArchitectures(const std::vector<std::string>& platformTags);

}  // namespace obrelle
