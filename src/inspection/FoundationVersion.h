// Foundation's version numbers and the operating-system releases they belong to.
#pragma once

#include <string>
#include <string_view>

namespace obrelle {

// "major.minor.patch" read as the decimal major.minor as written (677.22.0 gives 677.22).
// Raises AssertionFailure unless the text has exactly three "."-separated parts.
double doubleVersionFromVersionString(std::string_view version);

// The release name of a Foundation version number, such as "10.5".
std::string releaseNameForFoundationVersion(double version);

// "677.22.0 (10.5)": the version text followed by its release name.
std::string decoratedFoundationVersion(const std::string& version);

}  // namespace obrelle
