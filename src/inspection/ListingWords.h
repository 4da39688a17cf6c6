// Words of the load-command listing ("-l") and what its parser makes of them, shared with the
// reader of our own records (OwnReaderFacts), whose records must be what the parser gives.
#pragma once

#include <string>
#include <string_view>

namespace obrelle {

// A build version's platform as one name, whichever way a listing spells it ("macCatalyst",
// "MACCATALYST", or the number of one it has no name for).
std::string recordedPlatformName(std::string listed);

// The platform an LC_VERSION_MIN_* command of that name stands for; nullptr for any other
// command.
const char* versionMinPlatform(std::string_view command);

// Whether word, following a field line's first word, makes a label of the two: "time stamp",
// "current version", "compatibility version".
bool isLabelsSecondWord(std::string_view word);

}  // namespace obrelle
