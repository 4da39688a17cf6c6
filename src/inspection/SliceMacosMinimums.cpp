#include "inspection/SliceMacosMinimums.h"

#include "otool/macho/Architecture.h"
#include "otool/macho/FileInput.h"
#include "otool/macho/MachOFormat.h"
#include "otool/macho/MachOReader.h"

namespace obrelle {

namespace {

constexpr std::uint32_t kPlatformMacOS = 1;  // LC_BUILD_VERSION's platform

// X.Y, then .Z when Z is not 0: the listing's form of a packed version.
std::string versionText(std::uint32_t packed) {
  std::string text = std::to_string(packed >> 16) + "." + std::to_string((packed >> 8) & 0xff);
  if ((packed & 0xff) != 0) text += "." + std::to_string(packed & 0xff);
  return text;
}

std::optional<std::string> macosMinimumOf(const macho::Image& image) {
  for (const macho::LoadCommandRecord& command : image.commands) {
    if (command.cmd == macho::kLcBuildVersion) {
      const auto build = command.as<macho::BuildVersionCommand>();
      if (build && build->platform == kPlatformMacOS) return versionText(build->minos);
    } else if (command.cmd == macho::kLcVersionMinMacOSX) {
      if (const auto version = command.as<macho::VersionMinCommand>()) return versionText(version->version);
    }
  }
  return std::nullopt;
}

SliceMacosMinimum sliceOf(std::span<const unsigned char> bytes) {
  const macho::ReadResult read = macho::readImage(bytes);
  if (!read.image) return {};
  const macho::MachHeader& header = read.image->header;
  return {macho::architectureName(header.cputype, header.cpusubtype), macosMinimumOf(*read.image)};
}

}  // namespace

std::vector<SliceMacosMinimum> macosMinimumsOfSlices(const std::string& path) {
  macho::MappedFile file;
  std::string error;
  if (!file.open(path.c_str(), error)) return {};
  const std::span<const unsigned char> bytes = file.bytes();
  std::vector<SliceMacosMinimum> slices;
  if (const std::optional<macho::UniversalHeaders> headers = macho::readUniversalHeaders(bytes)) {
    for (const macho::UniversalSlice& entry : headers->slices) {
      // The headers are only listed when every slice lies inside the file.
      SliceMacosMinimum slice = sliceOf(bytes.subspan(entry.offset, entry.size));
      slice.architecture = macho::architectureName(entry.cputype, entry.cpusubtype);
      slices.push_back(std::move(slice));
    }
  } else if (SliceMacosMinimum slice = sliceOf(bytes); !slice.architecture.empty()) {
    slices.push_back(std::move(slice));
  }
  // What was read after the file lost bytes was zeros, not the file's.
  if (file.shrank()) return {};
  return slices;
}

}  // namespace obrelle
