/*
 * Digests each code directory blob of a signature and cuts the result to kCodeDirectoryHashSize
 * bytes. For a file, it maps the descriptor, takes each slice of a universal file or else the
 * whole file as one image, and gathers the hashes of all of them in one list. codeDirectoryHashes
 * keeps a place for every directory, empty where no hash can be had, but the list for a file drops
 * the empty ones, so a position there does not tell which directory a hash came from.
 */
#include "inspection/CodeDirectoryHash.h"

#include <optional>
#include <string>

#include "inspection/CodeSignatureDigest.h"
#include "otool/macho/FileInput.h"
#include "otool/macho/MachOReader.h"

namespace obrelle {

namespace {

using Hashes = std::vector<std::vector<unsigned char>>;

// The blob the index gives for the directory: the one of its slot type at its offset.
const macho::SignatureBlob* blobOf(const macho::CodeSignature& signature, const macho::CodeDirectory& directory) {
  for (const macho::SignatureBlob& blob : signature.blobs)
    if (blob.slotType == directory.slotType && blob.offset == directory.offset) return &blob;
  return nullptr;
}

void addHashesOfImage(std::span<const unsigned char> bytes, Hashes& hashes) {
  const macho::ReadResult result = macho::readImage(bytes);
  // An image that cannot be read adds nothing and does not stop the slices after it.
  if (!result.image) return;
  const std::optional<macho::CodeSignature> signature = macho::readCodeSignature(*result.image);
  if (!signature) return;
  for (auto& hash : codeDirectoryHashes(*signature))
    if (!hash.empty()) hashes.push_back(std::move(hash));
}

}  // namespace

Hashes codeDirectoryHashes(const macho::CodeSignature& signature) {
  Hashes hashes;
  for (const macho::CodeDirectory& directory : signature.codeDirectories) {
    const macho::SignatureBlob* blob = blobOf(signature, directory);
    auto digest = blob ? signature::digestOf(directory.hashType, blob->bytes) : std::nullopt;
    // A 32-byte SHA-256 digest keeps its first 20 bytes and a 20-byte SHA-1 digest stays whole; a
    // shorter one counts as no hash.
    if (digest && digest->size() >= kCodeDirectoryHashSize)
      digest->resize(kCodeDirectoryHashSize);
    else
      digest.reset();
    hashes.push_back(digest.value_or(std::vector<unsigned char>()));
  }
  return hashes;
}

Hashes codeDirectoryHashesOfFile(int descriptor) {
  macho::MappedFile file;
  std::string error;
  if (!file.open(descriptor, error)) return {};
  Hashes hashes;
  const std::span<const unsigned char> bytes = file.bytes();
  if (const auto universal = macho::readUniversalHeaders(bytes)) {
    for (const macho::UniversalSlice& slice : universal->slices)
      addHashesOfImage(bytes.subspan(slice.offset, slice.size), hashes);
  } else {
    addHashesOfImage(bytes, hashes);
  }
  // Bytes read after the file lost them are zeros, and hash to nothing it was signed as.
  return file.shrank() ? Hashes() : hashes;
}

}  // namespace obrelle
