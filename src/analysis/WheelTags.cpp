/*
 * Turns a wheel's platform tags into the architectures its files must carry, each with the newest
 * macOS its slice may need. The tags come as text from either the WHEEL file or the wheel's name,
 * with compressed sets split up. Each is then parsed on its own, and those that are no known macOS
 * tag are dropped before the rest are merged by architecture.
 */
#include "analysis/WheelTags.h"

#include <algorithm>
#include <cctype>

#include "foundation/CStringText.h"
#include "foundation/PathString.h"

namespace obrelle {

namespace {

struct TagArchitectures {
  std::string_view name;
  std::vector<std::string> architectures;
};

// The old sets as pip defines them, less PowerPC: no Mac has run it since 10.6, so a file
// need not carry it to do what its tag promises.
const TagArchitectures kTagArchitectures[] = {
    {"arm64", {"arm64"}},
    {"x86_64", {"x86_64"}},
    {"i386", {"i386"}},
    {"ppc", {"ppc"}},
    {"ppc64", {"ppc64"}},
    {"universal2", {"x86_64", "arm64"}},
    {"intel", {"i386", "x86_64"}},
    {"fat", {"i386"}},
    {"fat3", {"i386", "x86_64"}},
    {"fat32", {"i386", "x86_64"}},
    {"fat64", {"x86_64"}},
    {"universal", {"i386", "x86_64"}},
};

// No arm64 Mac runs a system older than 11.0, and pip installs a universal2 wheel tagged for
// 10.9 on one: its arm64 slice may need 11.0.
constexpr MacosVersion kFirstArm64System{11, 0};

// Each part of a tag may be a set of several, joined by dots.
void addExpanded(std::string_view platforms, std::vector<std::string>& into) {
  for (const std::string& platform : componentsSeparatedByString(platforms, "."))
    if (!platform.empty()) into.push_back(platform);
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  // The size is compared first, as std::equal reads as many characters of text as prefix has. The
  // casts keep negative char values from tolower, which is undefined for them.
  return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

std::optional<MacosPlatformTag> macosPlatformTag(std::string_view tag) {
  constexpr std::string_view kPrefix = "macosx_";
  if (!tag.starts_with(kPrefix)) return std::nullopt;
  const std::string_view rest = tag.substr(kPrefix.size());
  const std::size_t first = rest.find('_');
  // A missing first underscore is passed on as npos; npos + 1 would wrap to 0 and search from the
  // start.
  const std::size_t second = first == std::string_view::npos ? first : rest.find('_', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::optional<std::uint32_t> major = decimalValue(rest.substr(0, first));
  const std::optional<std::uint32_t> minor = decimalValue(rest.substr(first + 1, second - first - 1));
  if (!major || !minor) return std::nullopt;
  // Everything after the second underscore, so a name may hold one itself: "10_9_x86_64" gives 10,
  // 9 and "x86_64".
  const std::string_view name = rest.substr(second + 1);
  for (const TagArchitectures& known : kTagArchitectures)
    if (known.name == name) return MacosPlatformTag{std::string(tag), {*major, *minor}, known.architectures};
  return std::nullopt;
}

std::vector<std::string> platformTagsOfWheelFile(std::string_view text) {
  std::vector<std::string> platforms;
  for (const std::string& line : componentsSeparatedByString(text, "\n")) {
    if (!startsWithIgnoringCase(line, "tag:")) continue;
    const std::vector<std::string> parts = componentsSeparatedByString(trimmed(std::string_view(line).substr(4)), "-");
    // Only the third part names platforms: "py3-none-macosx_10_9_x86_64.macosx_11_0_arm64" adds
    // two. A line without exactly three parts adds nothing.
    if (parts.size() == 3) addExpanded(parts[2], platforms);
  }
  return platforms;
}

std::vector<std::string> platformTagsOfWheelName(std::string_view fileName) {
  constexpr std::string_view kExtension = ".whl";
  if (!fileName.ends_with(kExtension)) return {};
  // name-version(-build)-python-abi-platform
  const std::vector<std::string> parts =
      componentsSeparatedByString(fileName.substr(0, fileName.size() - kExtension.size()), "-");
  // Five parts without a build, six with one; the platform is last in both.
  if (parts.size() != 5 && parts.size() != 6) return {};
  std::vector<std::string> platforms;
  addExpanded(parts.back(), platforms);
  return platforms;
}

std::vector<WheelArchitecture> wheelArchitectures(const std::vector<std::string>& platformTags) {
  std::vector<WheelArchitecture> required;
  for (const std::string& text : platformTags) {
    const std::optional<MacosPlatformTag> tag = macosPlatformTag(text);
    if (!tag) continue;
    for (const std::string& architecture : tag->architectures) {
      // macosx_10_9_universal2 allows 10.9 for x86_64 but 11.0 for arm64. Versions compare as
      // numbers, major first, so 10.10 is above 10.9.
      const MacosVersion allowed = architecture == "arm64" ? std::max(tag->version, kFirstArm64System) : tag->version;
      const auto held = std::find_if(required.begin(), required.end(),
                                     [&](const WheelArchitecture& r) { return r.architecture == architecture; });
      // Only a strictly higher version replaces an entry, so the first tag stays on a tie.
      // Replacing in place keeps the order in which architectures were first named.
      if (held == required.end())
        required.push_back({architecture, allowed, tag->tag});
      else if (allowed > held->highestMinimum)
        *held = {architecture, allowed, tag->tag};
    }
  }
  return required;
}

}  // namespace obrelle
