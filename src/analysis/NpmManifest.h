// What an npm package's package.json promises of the Mach-O files in it: the architectures of
// its "cpu" list, when its "os" list is for macOS.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace obrelle {

// One architecture that a package's files must hold, and the name npm gives it.
struct NpmArchitecture {
  std::string architecture;  // as slices are named: "x86_64"
  std::string cpu;           // as package.json writes it: "x64"
};

struct NpmManifest {
  // Required of every Mach-O file of the package: the "cpu" list's architectures ("x64",
  // "arm64", "ia32"; less those of its "!x" entries; unknown names left out) when the "os"
  // list names "darwin" and not "!darwin". Empty when nothing is required.
  std::vector<NpmArchitecture> architectures;
  // Its "name", when it is a string of at most npm's 214 characters.
  std::optional<std::string> name;
  // Why the text is no package.json (not JSON, not an object), when it is none.
  std::optional<std::string> problem;
};

NpmManifest npmManifestFromText(std::string_view text);

}  // namespace obrelle
