// One code directory: its fixed fields, the fields later versions added at its end, its
// identifier and team, and the spans of its hashes. The blob's own length has been checked
// against the super blob; here every offset is checked against that length.
#include <cstdio>

#include "otool/macho/CodeSignature.h"

namespace obrelle::macho {

namespace {

// Where the fields of each version end.
constexpr std::uint64_t kEarliestSize = 44;  // up to spare2
// Each size is the offset just past the last field of its version: the team offset at 48 takes
// four bytes and ends at 52, the 64-bit code limit at 56 ends at 64, and the three executable
// segment fields from 64 end at 88.
constexpr std::uint64_t kWithScatterSize = 48;
constexpr std::uint64_t kWithTeamSize = 52;
constexpr std::uint64_t kWithCodeLimit64Size = 64;
constexpr std::uint64_t kWithExecSegmentSize = 88;
constexpr std::uint32_t kVersionScatter = 0x20100;

// A page of more than 2^30 bytes holds no code any loader maps.
constexpr std::uint8_t kLargestPageSizeLog2 = 30;

// Each version keeps the fields of the earlier ones, so the tests must run from newest to oldest;
// the other way round, a new version would match an old threshold and get too small a size.
// Version 0x20100 needs 48 bytes, anything below it 44.
std::uint64_t sizeForVersion(std::uint32_t version) {
  if (version >= kCsVersionExecSegment) return kWithExecSegmentSize;
  if (version >= kCsVersionCodeLimit64) return kWithCodeLimit64Size;
  if (version >= kCsVersionTeam) return kWithTeamSize;
  if (version >= kVersionScatter) return kWithScatterSize;
  return kEarliestSize;
}

std::string hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

// The results are dereferenced unchecked, so the caller must first make sure of kEarliestSize
// bytes. Reading starts at 8 because the blob's magic and length come before that.
void readFixedFields(ByteView view, CodeDirectory& directory) {
  directory.version = *view.read<std::uint32_t>(8);
  directory.flags = *view.read<std::uint32_t>(12);
  directory.hashOffset = *view.read<std::uint32_t>(16);
  directory.identOffset = *view.read<std::uint32_t>(20);
  directory.nSpecialSlots = *view.read<std::uint32_t>(24);
  directory.nCodeSlots = *view.read<std::uint32_t>(28);
  directory.codeLimit = *view.read<std::uint32_t>(32);
  directory.hashSize = *view.read<std::uint8_t>(36);
  directory.hashType = *view.read<std::uint8_t>(37);
  directory.platform = *view.read<std::uint8_t>(38);
  directory.pageSizeLog2 = *view.read<std::uint8_t>(39);
}

// The fields of later versions; the blob is known to be long enough for its version.
void readVersionedFields(ByteView view, CodeDirectory& directory, const std::string& place,
                         std::vector<std::string>& problems) {
  // An offset of 0 means that no team is recorded, which is no problem. A bad offset is reported
  // but does not stop the reading.
  if (directory.version >= kCsVersionTeam) {
    if (const std::uint32_t teamOffset = *view.read<std::uint32_t>(48); teamOffset != 0) {
      if (const auto team = view.cString(teamOffset))
        directory.teamIdentifier = std::string(*team);
      else
        problems.push_back(place + ": teamOffset " + std::to_string(teamOffset) +
                           " does not lead to a name inside the blob (" + std::to_string(view.size()) + " bytes)");
    }
  }
  // A 64-bit limit other than 0 replaces the 32-bit one read earlier; 0 leaves that one in force.
  // This has to happen before checkLimits() compares the limit with the image and the slot count.
  if (directory.version >= kCsVersionCodeLimit64)
    if (const std::uint64_t codeLimit64 = *view.read<std::uint64_t>(56); codeLimit64 != 0)
      directory.codeLimit = codeLimit64;
  if (directory.version >= kCsVersionExecSegment)
    directory.execSegment =
        ExecSegment{*view.read<std::uint64_t>(64), *view.read<std::uint64_t>(72), *view.read<std::uint64_t>(80)};
}

// The hash size and page size must make sense before a single hash span is made: a hash size
// of 0 would let a count of four billion slots cost no bytes.
bool checkSizes(const CodeDirectory& directory, const std::string& place, std::vector<std::string>& problems) {
  const std::uint32_t digestSize = hashTypeDigestSize(directory.hashType);
  // A hash shorter than its digest is accepted, as digests may be stored truncated: 20 bytes of a
  // 32-byte digest pass, 33 do not. When the digest size is given as 0 there is no upper bound to
  // test.
  if (directory.hashSize == 0 || (digestSize != 0 && directory.hashSize > digestSize)) {
    problems.push_back(place + ": hashSize " + std::to_string(directory.hashSize) + " does not fit hash type " +
                       hashTypeName(directory.hashType));
    return false;
  }
  if (directory.pageSizeLog2 > kLargestPageSizeLog2) {
    problems.push_back(place + ": pageSize 2^" + std::to_string(directory.pageSizeLog2) + " is larger than any page");
    return false;
  }
  return true;
}

// Reports mismatches only; neither one keeps the hashes from being taken.
void checkLimits(const CodeDirectory& directory, std::uint64_t imageSize, const std::string& place,
                 std::vector<std::string>& problems) {
  if (directory.codeLimit > imageSize)
    problems.push_back(place + ": codeLimit " + std::to_string(directory.codeLimit) +
                       " lies past the end of the image (" + std::to_string(imageSize) + " bytes)");
  const std::uint64_t pageSize = directory.pageSize();
  // Rounds up, so a partly filled last page counts: with pages of 4096 bytes, a limit of 8192
  // makes 2 and 8193 makes 3. The zero tests come first because the division needs a page size and
  // because 0 - 1 would wrap to a huge limit.
  const std::uint64_t pages = pageSize == 0 || directory.codeLimit == 0 ? 0 : (directory.codeLimit - 1) / pageSize + 1;
  if (pages != directory.nCodeSlots)
    problems.push_back(place + ": nCodeSlots " + std::to_string(directory.nCodeSlots) + " does not match codeLimit " +
                       std::to_string(directory.codeLimit) + ": pages of " + std::to_string(pageSize) + " bytes make " +
                       std::to_string(pages));
}

// The spans of the hashes; false when they do not lie inside the blob.
bool takeHashes(std::span<const unsigned char> bytes, CodeDirectory& directory, const std::string& place,
                std::vector<std::string>& problems) {
  const std::uint64_t size = directory.hashSize;
  // A 32-bit count times an 8-bit size cannot overflow 64 bits, so these sums can be compared with
  // the blob's size as they are.
  const std::uint64_t specialBytes = std::uint64_t{directory.nSpecialSlots} * size;
  const std::uint64_t codeEnd = std::uint64_t{directory.hashOffset} + std::uint64_t{directory.nCodeSlots} * size;
  // Special slots grow downwards from hashOffset and code slots upwards, so the special ones must
  // fit in front of it and the code ones before the end of the blob.
  if (specialBytes > directory.hashOffset || directory.hashOffset < kEarliestSize || codeEnd > bytes.size()) {
    problems.push_back(place + ": hashes (hashOffset " + std::to_string(directory.hashOffset) + ", " +
                       std::to_string(directory.nSpecialSlots) + " special and " +
                       std::to_string(directory.nCodeSlots) + " code slots of " + std::to_string(size) +
                       " bytes) do not lie inside the blob (" + std::to_string(bytes.size()) + " bytes)");
    return false;
  }
  // Reserving is held back until the bounds have passed: with a hash size of at least 1, neither
  // count can then exceed the number of bytes in the blob.
  directory.codeHashes.reserve(directory.nCodeSlots);
  for (std::uint64_t i = 0; i < directory.nCodeSlots; ++i)
    directory.codeHashes.push_back(bytes.subspan(directory.hashOffset + i * size, size));
  directory.specialHashes.reserve(directory.nSpecialSlots);
  // Slot 1 lies directly before hashOffset: with hashOffset 200 and 20-byte hashes, slot 1 starts
  // at 180 and slot 2 at 160. Slot n is stored at index n - 1.
  for (std::uint64_t slot = 1; slot <= directory.nSpecialSlots; ++slot)
    directory.specialHashes.push_back(bytes.subspan(directory.hashOffset - slot * size, size));
  return true;
}

}  // namespace

// Slots count from 1, so 0 has no hash. The list is also empty when the sizes or bounds were
// refused, and then every slot answers nothing.
std::optional<std::span<const unsigned char>> CodeDirectory::specialHash(std::uint32_t slot) const {
  if (slot == 0 || slot > specialHashes.size()) return std::nullopt;
  return specialHashes[slot - 1];
}

// Returns nothing only when the blob is too short for its fields. Other problems are appended to
// the list and the directory comes back with what could be read. The slot type and offset are left
// for the caller to fill in.
std::optional<CodeDirectory> readCodeDirectory(std::span<const unsigned char> bytes, std::uint64_t imageSize,
                                               const std::string& place, std::vector<std::string>& problems) {
  const ByteView view = ByteView::bigEndian(bytes);
  if (view.size() < kEarliestSize) {
    problems.push_back(place + ": the blob (" + std::to_string(view.size()) +
                       " bytes) is too small for a code directory (" + std::to_string(kEarliestSize) + " bytes)");
    return std::nullopt;
  }
  CodeDirectory directory;
  readFixedFields(view, directory);
  // The version must be read before the full size is known, hence a second length check. It is
  // what allows readVersionedFields() to dereference its reads.
  if (view.size() < sizeForVersion(directory.version)) {
    problems.push_back(place + ": the blob (" + std::to_string(view.size()) + " bytes) is too small for version " +
                       hex(directory.version) + " (" + std::to_string(sizeForVersion(directory.version)) + " bytes)");
    return std::nullopt;
  }
  if (const auto identifier = view.cString(directory.identOffset))
    directory.identifier = std::string(*identifier);
  else
    problems.push_back(place + ": identOffset " + std::to_string(directory.identOffset) +
                       " does not lead to a name inside the blob (" + std::to_string(view.size()) + " bytes)");
  readVersionedFields(view, directory, place, problems);
  // With unusable sizes neither the page count nor the hash spans can be worked out, so the
  // directory goes back without hashes.
  if (!checkSizes(directory, place, problems)) return directory;
  checkLimits(directory, imageSize, place, problems);
  // The result can be ignored: a failure has added its problem and left both hash lists empty.
  takeHashes(bytes, directory, place, problems);
  return directory;
}

}  // namespace obrelle::macho
