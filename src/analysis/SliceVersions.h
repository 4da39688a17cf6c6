// The platforms and minimum systems of one slice of a file, as its record keeps them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/InfoValue.h"

namespace obrelle {

// What one slice's build-version commands say of where it runs, each list in the order of the
// commands (a zippered slice names two platforms).
struct SliceVersions {
  std::vector<std::string> platforms;
  std::vector<std::string> minimums;
  std::vector<std::string> sdks;
};

// The architecture of the slice that a record's own "platform", "minos" and "sdk" were read
// from: the one its header names. None for a record without a header (a text stub, a name
// that led nowhere).
std::optional<std::string> listedSliceOf(const InfoDictionary& record);

// What record holds of its slice of architecture: its own values when they were read from
// that slice, else those under "slices"; none when it holds no listing of that slice. A
// record that names no slice, or an architecture of none, answers its own values.
std::optional<SliceVersions> versionsOfSlice(const InfoDictionary& record,
                                             const std::optional<std::string>& architecture);

// A version as listed ("13.0.1") as numbers without the trailing zeros, so that 11.0 and 11
// compare equal; none for a text that is not a version ("n/a").
std::optional<std::vector<unsigned long>> versionNumbers(const std::string& text);

}  // namespace obrelle
