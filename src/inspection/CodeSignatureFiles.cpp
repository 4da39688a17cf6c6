// The files beside an executable that its signature covers by hash: Info.plist and the
// bundle's CodeResources, checked when the caller has them.
#include <fstream>
#include <iterator>

#include "inspection/CodeSignatureCheck.h"
#include "inspection/CodeSignatureDigest.h"

namespace obrelle {

namespace {

const std::vector<unsigned char>& hashOf(const CodeDirectorySummary& directory, SignedFile file) {
  return file == SignedFile::InfoPlist ? directory.infoPlistHash : directory.resourcesHash;
}

// Neither file is large; one much larger is not what was signed.
constexpr std::streamoff kLargestSignedFile = 64 * 1024 * 1024;

std::optional<std::vector<unsigned char>> contentsOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  const std::streamoff size = in.tellg();
  if (size < 0 || size > kLargestSignedFile) return std::nullopt;
  in.seekg(0);
  std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
  return bytes;
}

}  // namespace

SlotMatch matchSignedFile(const CodeSignatureCheck& check, SignedFile file, std::span<const unsigned char> bytes) {
  SlotMatch match = SlotMatch::NoHash;
  for (const CodeDirectorySummary& directory : check.codeDirectories) {
    if (!directory.checked || hashOf(directory, file).empty()) continue;
    if (!signature::digestMatches(directory.hashType, bytes, hashOf(directory, file))) return SlotMatch::Differs;
    match = SlotMatch::Matches;
  }
  return match;
}

SlotMatch matchSignedFile(const CodeSignatureCheck& check, SignedFile file, const std::string& path) {
  const auto bytes = contentsOf(path);
  if (bytes) return matchSignedFile(check, file, std::span<const unsigned char>(*bytes));
  for (const CodeDirectorySummary& directory : check.codeDirectories)
    if (directory.checked && !hashOf(directory, file).empty()) return SlotMatch::Differs;
  return SlotMatch::NoHash;
}

}  // namespace obrelle
