#include "inspection/CodeSignatureDigest.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace obrelle::signature {

namespace {

const EVP_MD* digestFor(std::uint8_t hashType) {
  switch (hashType) {
    case macho::kCsHashSha1:
      return EVP_sha1();
    case macho::kCsHashSha256:
    case macho::kCsHashSha256Truncated:
      return EVP_sha256();
    case macho::kCsHashSha384:
      return EVP_sha384();
    default:
      return nullptr;
  }
}

}  // namespace

std::optional<std::vector<unsigned char>> digestOf(std::uint8_t hashType, std::span<const unsigned char> bytes) {
  const EVP_MD* type = digestFor(hashType);
  if (type == nullptr) return std::nullopt;
  std::vector<unsigned char> digest(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, type, nullptr) != 1) return std::nullopt;
  digest.resize(length);
  return digest;
}

std::optional<std::vector<unsigned char>> digestOfStream(std::uint8_t hashType, int descriptor) {
  const EVP_MD* type = digestFor(hashType);
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (type == nullptr || !context || EVP_DigestInit_ex(context.get(), type, nullptr) != 1) return std::nullopt;
  std::vector<unsigned char> buffer(256 * 1024);
  for (;;) {
    const ssize_t count = read(descriptor, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return std::nullopt;
    if (count == 0) break;
    if (EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(count)) != 1) return std::nullopt;
  }
  std::vector<unsigned char> digest(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) return std::nullopt;
  digest.resize(length);
  return digest;
}

bool digestMatches(std::uint8_t hashType, std::span<const unsigned char> bytes,
                   std::span<const unsigned char> expected) {
  const auto digest = digestOf(hashType, bytes);
  return digest && expected.size() <= digest->size() && std::equal(expected.begin(), expected.end(), digest->begin());
}

bool isEmptyHash(std::span<const unsigned char> hash) {
  return std::all_of(hash.begin(), hash.end(), [](unsigned char byte) { return byte == 0; });
}

PageCheck checkPages(const macho::CodeDirectory& directory, std::span<const unsigned char> image) {
  const std::uint64_t pageSize = directory.pageSize();
  PageCheck check;
  if (directory.codeLimit == 0 || pageSize == 0) return check;
  check.pages = (directory.codeLimit - 1) / pageSize + 1;
  std::uint64_t matching = 0;
  const std::uint64_t hashed = std::min<std::uint64_t>(check.pages, directory.codeHashes.size());
  for (std::uint64_t page = 0; page < hashed; ++page) {
    const std::uint64_t begin = page * pageSize;
    const std::uint64_t end = std::min(begin + pageSize, directory.codeLimit);
    if (end > image.size()) break;  // the file is shorter than what was signed
    if (digestMatches(directory.hashType, image.subspan(begin, end - begin), directory.codeHashes[page])) ++matching;
  }
  check.differing = check.pages - matching;
  return check;
}

}  // namespace obrelle::signature
