// The oldest macOS each slice of a file runs on, read in-process by the reader of src/otool
// whatever the display tool: a walk lists only the slices of the architectures it walks.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace obrelle {

struct SliceMacosMinimum {
  std::string architecture;  // as the listings name slices: "arm64", "x86_64"
  // LC_BUILD_VERSION's minos for macOS, else LC_VERSION_MIN_MACOSX's version, as the
  // load-command listing prints it ("11.0", "10.13.4"); none when the slice names neither.
  std::optional<std::string> minimum;
};

// Every slice of the file, in the order of its universal header, or a thin file's one; empty
// when the file is no Mach-O file that can be read.
std::vector<SliceMacosMinimum> macosMinimumsOfSlices(const std::string& path);

}  // namespace obrelle
