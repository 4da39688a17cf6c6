// The super blob of LC_CODE_SIGNATURE and its index: each entry's blob is checked to lie
// inside the super blob and to carry the magic its slot calls for before it is kept.
#include "otool/macho/CodeSignature.h"

#include <algorithm>
#include <cstdio>

#include "otool/macho/LoadCommandKinds.h"

namespace obrelle::macho {

namespace {

// The super blob starts with magic, length and count, four bytes each; an index entry is a slot
// type and an offset; every blob starts with its magic and length.
constexpr std::uint64_t kSuperBlobHeaderSize = 12;
constexpr std::uint64_t kIndexEntrySize = 8;
constexpr std::uint64_t kBlobHeaderSize = 8;
constexpr std::uint32_t kAlternateCodeDirectoryCount = 5;
// A file broken in every entry of a huge index says so in a screenful.
constexpr std::size_t kMaxProblems = 16;

std::string hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

// The alternates fill a half-open range of five slots from kCsSlotAlternateCodeDirectories. Both
// the magic check and readCodeDirectories() rely on this test, so a blob parsed as a code
// directory has already shown the right magic.
bool isCodeDirectorySlot(std::uint32_t slotType) {
  return slotType == kCsSlotCodeDirectory ||
         (slotType >= kCsSlotAlternateCodeDirectories &&
          slotType < kCsSlotAlternateCodeDirectories + kAlternateCodeDirectoryCount);
}

// The magic a slot's blob must have; 0 when any will do.
std::uint32_t expectedMagic(std::uint32_t slotType) {
  if (isCodeDirectorySlot(slotType)) return kCsMagicCodeDirectory;
  switch (slotType) {
    case kCsSlotRequirements:
      return kCsMagicRequirements;
    case kCsSlotEntitlements:
      return kCsMagicEntitlements;
    case kCsSlotDerEntitlements:
      return kCsMagicDerEntitlements;
    case kCsSlotCmsSignature:
      return kCsMagicBlobWrapper;
    // An unlisted slot is kept whatever its magic, because blobAt() skips the comparison on 0.
    default:
      return 0;
  }
}

std::string entryPlace(std::uint32_t index, std::uint32_t slotType) {
  return "code signature: index entry " + std::to_string(index) + " (" + slotTypeName(slotType) + ")";
}

// The blob an index entry points at; nothing, and a problem, when it does not lie inside the
// super blob or has the wrong magic.
std::optional<SignatureBlob> blobAt(std::span<const unsigned char> superBlob, std::uint32_t index,
                                    std::uint32_t slotType, std::uint32_t offset, std::vector<std::string>& problems) {
  const ByteView view = ByteView::bigEndian(superBlob);
  const std::string place = entryPlace(index, slotType);
  const auto magic = view.read<std::uint32_t>(offset);
  // Widened before the addition, so an offset near 2^32 cannot wrap round to the start of the
  // blob.
  const auto length = view.read<std::uint32_t>(std::uint64_t{offset} + 4);
  // The tests for missing values must precede the use of *length. An offset below 12 would point
  // into the super blob's own header, and a length below 8 could not cover the blob's magic and
  // length, which it includes.
  if (offset < kSuperBlobHeaderSize || !magic || !length || *length < kBlobHeaderSize ||
      !view.contains(offset, *length)) {
    problems.push_back(place + ": the blob at offset " + std::to_string(offset) +
                       (length ? " length " + std::to_string(*length) : std::string()) +
                       " does not lie inside the super blob (" + std::to_string(view.size()) + " bytes)");
    return std::nullopt;
  }
  if (const std::uint32_t expected = expectedMagic(slotType); expected != 0 && *magic != expected) {
    problems.push_back(place + ": magic " + hex(*magic) + " is not " + hex(expected));
    return std::nullopt;
  }
  // The span keeps the blob's header, since readCodeDirectory() counts its field offsets from the
  // start of the blob.
  return SignatureBlob{slotType, offset, *magic, superBlob.subspan(offset, *length)};
}

// The super blob's header; its sound length, or nothing and a problem.
std::optional<std::span<const unsigned char>> superBlobOf(std::span<const unsigned char> data,
                                                          CodeSignature& signature) {
  const ByteView view = ByteView::bigEndian(data);
  if (view.size() < kSuperBlobHeaderSize) {
    signature.problems.push_back("code signature: the data (" + std::to_string(view.size()) +
                                 " bytes) is too small for a super blob");
    return std::nullopt;
  }
  // The header fields are stored before they are judged, so a refused signature still shows what
  // it claimed.
  signature.magic = *view.read<std::uint32_t>(0);
  signature.length = *view.read<std::uint32_t>(4);
  signature.count = *view.read<std::uint32_t>(8);
  if (signature.magic != kCsMagicEmbeddedSignature) {
    signature.problems.push_back("code signature: magic " + hex(signature.magic) + " is not " +
                                 hex(kCsMagicEmbeddedSignature));
    return std::nullopt;
  }
  if (signature.length < kSuperBlobHeaderSize || signature.length > view.size()) {
    signature.problems.push_back("code signature: length " + std::to_string(signature.length) +
                                 " does not fit the data (" + std::to_string(view.size()) + " bytes)");
    return std::nullopt;
  }
  // Cut to the declared length: bytes of the data behind it do not count, and blob offsets are
  // checked against this shorter span.
  return data.subspan(0, signature.length);
}

// Needs a span of at least kSuperBlobHeaderSize bytes, which superBlobOf() ensures; with less, the
// subtraction below would wrap.
void readIndex(std::span<const unsigned char> superBlob, CodeSignature& signature) {
  const ByteView view = ByteView::bigEndian(superBlob);
  const std::uint64_t fitting = (superBlob.size() - kSuperBlobHeaderSize) / kIndexEntrySize;
  if (signature.count > fitting)
    signature.problems.push_back("code signature: count " + std::to_string(signature.count) +
                                 " runs past the end of the super blob (room for " + std::to_string(fitting) +
                                 " entries)");
  // Only entries with room are read, which is why the reads in the loop may be dereferenced. A
  // super blob of 36 bytes has room for (36 - 12) / 8 = 3 entries, so a count of 5 is reported and
  // 3 are read.
  const std::uint64_t count = std::min<std::uint64_t>(signature.count, fitting);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t at = kSuperBlobHeaderSize + i * kIndexEntrySize;
    const std::uint32_t slotType = *view.read<std::uint32_t>(at);
    const std::uint32_t offset = *view.read<std::uint32_t>(at + 4);
    // A bad entry costs only itself; blobAt() has noted the problem and the loop goes on.
    if (auto blob = blobAt(superBlob, i, slotType, offset, signature.problems)) signature.blobs.push_back(*blob);
  }
}

// Works on the blobs that readIndex() kept, so it must run after it. The image size is passed on
// for the check of each code limit.
void readCodeDirectories(std::uint64_t imageSize, CodeSignature& signature) {
  for (std::uint32_t i = 0; i < signature.blobs.size(); ++i) {
    const SignatureBlob& blob = signature.blobs[i];
    if (!isCodeDirectorySlot(blob.slotType)) continue;
    auto directory = readCodeDirectory(blob.bytes, imageSize, entryPlace(i, blob.slotType), signature.problems);
    if (!directory) continue;
    // The directory's own bytes do not say which slot it fills or where it lies; both come from
    // the index entry.
    directory->slotType = blob.slotType;
    directory->offset = blob.offset;
    signature.codeDirectories.push_back(std::move(*directory));
  }
  // Puts the primary directory in front wherever the index had it. The partition is stable, so the
  // alternates keep their index order.
  std::stable_partition(signature.codeDirectories.begin(), signature.codeDirectories.end(),
                        [](const CodeDirectory& directory) { return directory.slotType == kCsSlotCodeDirectory; });
}

// Runs once, after all reading, because the closing line counts what was dropped: 20 problems
// become the first 16 and a line for 4 more.
void capProblems(std::vector<std::string>& problems) {
  if (problems.size() <= kMaxProblems) return;
  const std::size_t more = problems.size() - kMaxProblems;
  problems.resize(kMaxProblems);
  problems.push_back("code signature: " + std::to_string(more) + " more problems like these");
}

}  // namespace

// When several entries share a slot type the first one wins. The pointer leads into blobs and
// lasts only as long as that vector is left unchanged.
const SignatureBlob* CodeSignature::blob(std::uint32_t slotType) const {
  for (const SignatureBlob& candidate : blobs)
    if (candidate.slotType == slotType) return &candidate;
  return nullptr;
}

// Nothing means that the image has no signature command. With one, a signature always comes back,
// if need be with no blobs and only its problems. Blobs and hashes are spans into the image's
// bytes, which must outlive the result.
std::optional<CodeSignature> readCodeSignature(const Image& image) {
  // Only the first such command is looked at.
  const auto record = std::find_if(image.commands.begin(), image.commands.end(),
                                   [](const LoadCommandRecord& r) { return r.cmd == kLcCodeSignature; });
  if (record == image.commands.end()) return std::nullopt;
  CodeSignature signature;
  const auto command = record->as<LinkeditDataCommand>();
  if (!command) return signature;  // too short: the reader names it
  signature.dataOffset = command->dataoff;
  signature.dataSize = command->datasize;
  const auto data = image.data.window(command->dataoff, command->datasize);
  if (!data) {
    signature.problems.push_back("load command " + std::to_string(record->index) + " (" +
                                 describeLoadCommand(record->cmd) + "): the signature (offset " +
                                 std::to_string(command->dataoff) + " size " + std::to_string(command->datasize) +
                                 ") runs past the end of the file (" + std::to_string(image.data.size()) + " bytes)");
    return signature;
  }
  if (const auto superBlob = superBlobOf(data->bytes(), signature)) {
    readIndex(*superBlob, signature);
    // Takes the size of the whole image, not of the signature, because a code limit is measured
    // against the image.
    readCodeDirectories(image.data.size(), signature);
  }
  capProblems(signature.problems);
  return signature;
}

}  // namespace obrelle::macho
