#include "inspection/FoundationVersion.h"

#include <cmath>
#include <cstdint>

#include "foundation/Exception.h"
#include "foundation/IntValue.h"
#include "foundation/PathString.h"

namespace obrelle {

namespace {

// Characters, not bytes: a UTF-8 sequence counts once.
int characterCount(std::string_view text) {
  int count = 0;
  for (char c : text)
    if ((static_cast<std::uint8_t>(c) & 0xC0) != 0x80) ++count;
  return count;
}

}  // namespace

double doubleVersionFromVersionString(std::string_view version) {
  const std::vector<std::string> pieces = componentsSeparatedByString(version, ".");
  OBRELLE_PARAMETER_ASSERT(pieces.size() == 3);
  const auto major = static_cast<double>(intValue(pieces[0]));
  const auto minor = static_cast<double>(intValue(pieces[1]));
  // In this order, so the result is the decimal number as written, to the last bit.
  const double scale = std::pow(10.0, -static_cast<double>(characterCount(pieces[1])));
  return major + minor * scale;
}

std::string releaseNameForFoundationVersion(double version) {
  if (version < 397.4) return "Rhapsody";
  if (version < 425.0) return "10.0";
  if (version < 462.0) return "10.1";
  if (version < 500.0) return "10.2";
  if (version < 567.0) return "10.3";
  if (version <= 567.36) return "10.4";
  if (version <= 677.22) return "10.5";
  return ">= 10.6";
}

std::string decoratedFoundationVersion(const std::string& version) {
  return version + " (" + releaseNameForFoundationVersion(doubleVersionFromVersionString(version)) + ")";
}

}  // namespace obrelle
