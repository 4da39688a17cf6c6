/*
 * Three stateless lookups that turn words of a load-command listing into fixed names or a yes or
 * no.
 */
#include "inspection/ListingWords.h"

#include <iterator>

namespace obrelle {

std::string recordedPlatformName(std::string listed) {
  static const char* const kByNumber[] = {
      nullptr,     "macos",       "ios",          "tvos",          "watchos",
      "bridgeos",  "maccatalyst", "iossimulator", "tvossimulator", "watchossimulator",
      "driverkit", "xros",        "xrossimulator"};
  // ASCII letters alone are lowered, whatever the locale.
  for (char& c : listed)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // The size test comes before std::stoi(), which so gets two digits at most. "6" gives
  // "maccatalyst", while "0" and "13" have no name and come back unchanged.
  if (!listed.empty() && listed.find_first_not_of("0123456789") == std::string::npos && listed.size() < 3) {
    const auto number = static_cast<std::size_t>(std::stoi(listed));
    if (number < std::size(kByNumber) && kByNumber[number] != nullptr) return kByNumber[number];
  }
  return listed;
}

const char* versionMinPlatform(std::string_view command) {
  if (command == "LC_VERSION_MIN_MACOSX") return "macos";
  if (command == "LC_VERSION_MIN_IPHONEOS") return "ios";
  if (command == "LC_VERSION_MIN_TVOS") return "tvos";
  if (command == "LC_VERSION_MIN_WATCHOS") return "watchos";
  return nullptr;
}

bool isLabelsSecondWord(std::string_view word) { return word == "stamp" || word == "version"; }

}  // namespace obrelle
