/*
 * Writes code signatures by hand and puts them into thin 64-bit Mach-O files. Signature fields are
 * big-endian while the Mach-O header and load commands are little-endian, hence the two sets of
 * integer helpers. signatureBytes makes the smaller blobs first, then the code directories that
 * hash them, then the CMS blob made from the primary directory, and last the index with their
 * offsets. resigned runs it twice, once for the size and once for the final hashes, and
 * codeDirectoryHash reads such a signature back out of a file.
 */
#include "support/SignatureBytes.h"

#include <openssl/evp.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

namespace obrelle::testing {

namespace {

void putBig32(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(value >> shift));
}

void putBig64(Bytes& out, std::uint64_t value) {
  putBig32(out, static_cast<std::uint32_t>(value >> 32));
  putBig32(out, static_cast<std::uint32_t>(value));
}

// Starts at the highest address, so the bytes 19 00 00 00 read as 0x19. at() makes an offset past
// the end throw std::out_of_range.
std::uint32_t little32(const Bytes& file, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | file.at(at + static_cast<std::size_t>(i));
  return value;
}

std::uint32_t big32(const Bytes& file, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | file.at(at + i);
  return value;
}

void setLittle32(Bytes& file, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) file.at(at + static_cast<std::size_t>(i)) = static_cast<unsigned char>(value >> (8 * i));
}

void setLittle64(Bytes& file, std::size_t at, std::uint64_t value) {
  setLittle32(file, at, static_cast<std::uint32_t>(value));
  setLittle32(file, at + 4, static_cast<std::uint32_t>(value >> 32));
}

std::uint32_t digestSize(std::uint8_t hashType) {
  switch (hashType) {
    case 1:
    case 3:
      return 20;
    case 4:
      return 48;
    default:
      return 32;
  }
}

// Type 3 is computed as a full 32-byte SHA-256 and then cut to 20 by digestSize. An unknown type
// gets SHA-256 here and 32 bytes there, so the two functions have to change together.
Bytes digest(std::uint8_t hashType, std::span<const unsigned char> bytes) {
  const EVP_MD* type = hashType == 1 ? EVP_sha1() : hashType == 4 ? EVP_sha384() : EVP_sha256();
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, type, nullptr);
  out.resize(std::min(length, digestSize(hashType)));
  return out;
}

// The length field counts the 8 bytes of magic and length too, so an empty payload makes a blob of
// length 8.
Bytes blob(std::uint32_t magic, std::span<const unsigned char> payload) {
  Bytes out;
  putBig32(out, magic);
  putBig32(out, static_cast<std::uint32_t>(payload.size() + 8));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// Later versions append fields: 44 bytes end at spare2, 48 add scatterOffset, 52 teamOffset, 64
// spare3 and codeLimit64, and 88 the three execSeg words.
std::size_t headerSize(std::uint32_t version) {
  if (version >= 0x20400) return 88;
  if (version >= 0x20300) return 64;
  if (version >= 0x20200) return 52;
  if (version >= 0x20100) return 48;
  return 44;
}

// Lays out the header, the identifier, the team, the special slots from the highest down to 1,
// then one hash per page. hashOffset points at the first page hash, so special slot n lies n
// hashes before it. With version 0x20400, identifier "signed", no team, SHA-256 and specials 1 and
// 3, the names end at 88 + 7 = 95 and hashOffset is 95 + 3 * 32 = 191.
Bytes codeDirectory(const SignatureRecipe& signing, std::uint8_t hashType, std::span<const unsigned char> code,
                    const std::map<std::uint32_t, Bytes>& specials) {
  const std::uint32_t hashSize = digestSize(hashType);
  // The highest slot used sets the count, so gaps count as well; the loop below fills them with
  // zeros.
  const std::uint32_t nSpecial = specials.empty() ? 0 : specials.rbegin()->first;
  const std::uint64_t pageSize = signing.pageSizeLog2 == 0 ? code.size() : std::uint64_t{1} << signing.pageSizeLog2;
  // Rounds up: 10000 bytes in pages of 4096 make 3 hashes, the last over 1808 bytes. With
  // pageSizeLog2 0 the whole code is one page, and the empty check avoids a division by zero.
  const std::uint64_t nCode = code.empty() ? 0 : (code.size() + pageSize - 1) / pageSize;
  const std::size_t header = headerSize(signing.version);
  Bytes names(signing.identifier.begin(), signing.identifier.end());
  names.push_back(0);
  // Versions before 0x20200 have no teamOffset field, so a team given with one of them is left
  // out.
  const bool hasTeam = signing.version >= 0x20200 && !signing.team.empty();
  const std::size_t teamOffset = header + names.size();
  if (hasTeam) {
    names.insert(names.end(), signing.team.begin(), signing.team.end());
    names.push_back(0);
  }
  const std::size_t hashOffset = header + names.size() + nSpecial * hashSize;
  const std::size_t length = hashOffset + nCode * hashSize;
  Bytes out;
  for (std::uint32_t word : {0xfade0c02u, static_cast<std::uint32_t>(length), signing.version, signing.flags,
                             static_cast<std::uint32_t>(hashOffset), static_cast<std::uint32_t>(header), nSpecial,
                             static_cast<std::uint32_t>(nCode), static_cast<std::uint32_t>(code.size())})
    putBig32(out, word);
  out.insert(out.end(), {static_cast<unsigned char>(hashSize), hashType, 0, signing.pageSizeLog2});
  putBig32(out, 0);                                                     // spare2
  putBig32(out, 0);                                                     // scatterOffset
  putBig32(out, hasTeam ? static_cast<std::uint32_t>(teamOffset) : 0);  // teamOffset
  putBig32(out, 0);                                                     // spare3
  putBig64(out, 0);                                                     // codeLimit64
  for (int i = 0; i < 3; ++i) putBig64(out, 0);                         // execSeg
  // The fields above were written for the longest header; this cuts off those the chosen version
  // lacks.
  out.resize(header);
  out.insert(out.end(), names.begin(), names.end());
  for (std::uint32_t slot = nSpecial; slot >= 1; --slot) {
    const auto special = specials.find(slot);
    const Bytes hash = special == specials.end() ? Bytes(hashSize, 0) : digest(hashType, special->second);
    out.insert(out.end(), hash.begin(), hash.end());
  }
  for (std::uint64_t page = 0; page < nCode; ++page) {
    const std::uint64_t begin = page * pageSize;
    const Bytes hash = digest(hashType, code.subspan(begin, std::min<std::uint64_t>(pageSize, code.size() - begin)));
    out.insert(out.end(), hash.begin(), hash.end());
  }
  return out;
}

}  // namespace

BuiltSignature signatureBytes(const SignatureRecipe& signing, std::span<const unsigned char> code) {
  std::vector<std::pair<std::uint32_t, Bytes>> others;  // slot type, blob
  std::map<std::uint32_t, Bytes> specials;              // special slot, what it hashes
  // Slots 1 and 3 hash the files' bytes as given, while 2 and 5 hash the whole blob with its magic
  // and length. specials must be complete before codeDirectory runs.
  if (signing.infoPlist) specials[1] = *signing.infoPlist;
  if (signing.codeResources) specials[3] = *signing.codeResources;
  if (signing.requirements) {
    const Bytes empty = {0, 0, 0, 0};  // a count of no requirements
    others.emplace_back(2, blob(0xfade0c01, empty));
    specials[2] = others.back().second;
  }
  if (signing.entitlements) {
    const Bytes text(signing.entitlements->begin(), signing.entitlements->end());
    others.emplace_back(5, blob(0xfade7171, text));
    specials[5] = others.back().second;
  }
  std::vector<std::pair<std::uint32_t, Bytes>> blobs;
  for (std::size_t i = 0; i < signing.hashTypes.size(); ++i)
    blobs.emplace_back(i == 0 ? 0 : 0x1000 + static_cast<std::uint32_t>(i - 1),
                       codeDirectory(signing, signing.hashTypes[i], code, specials));
  if (signing.signCms) {
    // Needs at least one entry in hashTypes. The padding gives the blob the same size whatever
    // signCms returns, which resigned relies on when it measures before signing.
    Bytes payload = signing.signCms(blobs.front().second);
    if (payload.size() > signing.cmsSize) throw std::runtime_error("the CMS signature is larger than cmsSize");
    payload.resize(signing.cmsSize, 0);
    others.emplace_back(0x10000, blob(0xfade0b01, payload));
  } else if (signing.cms) {
    others.emplace_back(0x10000, blob(0xfade0b01, {}));
  }
  blobs.insert(blobs.end(), others.begin(), others.end());

  BuiltSignature built;
  // Offsets count from the super blob's start, past 12 header bytes and 8 per index entry: with
  // one code directory and the empty CMS blob, the first begins at 28.
  std::size_t offset = 12 + 8 * blobs.size();
  Bytes index;
  for (const auto& [slot, bytes] : blobs) {
    putBig32(index, slot);
    putBig32(index, static_cast<std::uint32_t>(offset));
    // The code directories come first in blobs, so the first hashTypes.size() offsets are theirs.
    if (built.codeDirectoryOffsets.size() < signing.hashTypes.size()) built.codeDirectoryOffsets.push_back(offset);
    offset += bytes.size();
  }
  putBig32(built.bytes, 0xfade0cc0);
  putBig32(built.bytes, static_cast<std::uint32_t>(offset));
  putBig32(built.bytes, static_cast<std::uint32_t>(blobs.size()));
  built.bytes.insert(built.bytes.end(), index.begin(), index.end());
  for (const auto& entry : blobs) built.bytes.insert(built.bytes.end(), entry.second.begin(), entry.second.end());
  return built;
}

Bytes resigned(const Bytes& file, const SignatureRecipe& signing) {
  if (file.size() < 32 || little32(file, 0) != 0xfeedfacf) throw std::runtime_error("not a 64-bit Mach-O file");
  std::size_t signatureCommand = 0, linkedit = 0;
  std::size_t at = 32;
  for (std::uint32_t i = 0, n = little32(file, 16); i < n; ++i, at += little32(file, at + 4)) {
    if (little32(file, at) == 0x1d) signatureCommand = at;
    if (little32(file, at) == 0x19 && std::string(reinterpret_cast<const char*>(&file.at(at + 8))) == "__LINKEDIT")
      linkedit = at;
  }
  if (signatureCommand == 0 || linkedit == 0) throw std::runtime_error("no LC_CODE_SIGNATURE or __LINKEDIT");
  const std::uint32_t dataoff = little32(file, signatureCommand + 8);
  Bytes out(file.begin(), file.begin() + dataoff);
  // The hashes do not change the signature's size, so the header can be patched first.
  const std::size_t size = (signatureBytes(signing, out).bytes.size() + 15) / 16 * 16;
  // These fields lie in the bytes being signed, so they are set before the second signatureBytes
  // call; a later change would break a page hash. signCms runs in both calls, and its first result
  // is discarded.
  setLittle32(out, signatureCommand + 12, static_cast<std::uint32_t>(size));
  const std::uint64_t fileoff = little32(file, linkedit + 40);
  const std::uint64_t filesize = dataoff + size - fileoff;
  setLittle64(out, linkedit + 48, filesize);
  // The size in memory is rounded up to 0x4000: a filesize of 0x4001 gives 0x8000.
  setLittle64(out, linkedit + 32, (filesize + 0x3fff) / 0x4000 * 0x4000);
  const Bytes signature = signatureBytes(signing, out).bytes;
  out.insert(out.end(), signature.begin(), signature.end());
  out.resize(dataoff + size, 0);
  return out;
}

Bytes codeDirectoryHash(const Bytes& file) {
  if (file.size() < 32 || little32(file, 0) != 0xfeedfacf) throw std::runtime_error("not a 64-bit Mach-O file");
  std::size_t at = 32;
  for (std::uint32_t i = 0, n = little32(file, 16); i < n && little32(file, at) != 0x1d; ++i)
    at += little32(file, at + 4);
  if (little32(file, at) != 0x1d) throw std::runtime_error("no LC_CODE_SIGNATURE");
  const std::size_t superBlob = little32(file, at + 8);
  const std::uint32_t count = big32(file, superBlob + 8);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t entry = superBlob + 12 + 8 * std::size_t{i};
    if (big32(file, entry) != 0) continue;
    const std::size_t blobAt = superBlob + big32(file, entry + 4);
    const std::span<const unsigned char> directory(&file.at(blobAt), big32(file, blobAt + 4));
    // Byte 37 is the hash type: nine 4-byte words take 36 bytes, and the hash size comes before
    // it. The digest covers the blob's whole length, header included.
    Bytes hash = digest(directory[37], directory);
    hash.resize(20);
    return hash;
  }
  throw std::runtime_error("no code directory");
}

Bytes sha256(std::span<const unsigned char> bytes) { return digest(2, bytes); }

Bytes sha1(std::span<const unsigned char> bytes) { return digest(1, bytes); }

// A file that cannot be opened gives empty bytes, not an exception.
Bytes readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string entitlementsXml(const std::vector<std::string>& keys) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n";
  for (const std::string& key : keys) xml += "<key>" + key + "</key><true/>\n";
  return xml + "</dict></plist>\n";
}

Bytes withFirstPageChanged(Bytes file) {
  // Reads the low three bytes of sizeofcmds. With 0x2a0 the changed byte is at 32 + 672 + 8 = 712,
  // and XOR with 0xff is sure to alter it.
  const auto sizeofcmds = static_cast<std::size_t>(file.at(20) | (file.at(21) << 8) | (file.at(22) << 16));
  file.at(32 + sizeofcmds + 8) ^= 0xff;
  return file;
}

}  // namespace obrelle::testing
