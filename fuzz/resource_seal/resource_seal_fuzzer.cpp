// Random bytes as a bundle's resource seal. Under AddressSanitizer and
// UndefinedBehaviorSanitizer the reader must give a seal or a problem without reading
// outside the bytes or hanging; the seal's rules, compiled from whatever patterns it holds,
// must decide every path it lists without taking long, or more memory than their budget.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "inspection/BundleSealReading.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const obrelle::seal::ReadSeal read =
      obrelle::seal::readResourceSeal(std::string_view(reinterpret_cast<const char*>(data), size));
  if (read.seal.has_value() == !read.problem.empty()) std::abort();  // one or the other
  if (!read.seal) return 0;
  for (const auto& [path, entry] : read.seal->files)
    if (!obrelle::seal::isContainedPath(path)) std::abort();  // such paths are unreadable entries
  const obrelle::seal::SealRules rules(read.seal->rules);
  for (const auto& [path, entry] : read.seal->files) (void)rules.sealingOf(path);
  for (const std::string& path : read.seal->unreadable) (void)rules.sealingOf(path);
  return 0;
}
