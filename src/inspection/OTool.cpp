// Running the object-file display tool and assembling one file's record from its listings.
// When the tool would be our own obrelle-otool, its listings are made in this process by the
// code the program runs (otool/tool/Program.h): the same bytes, without a process start.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "foundation/PathString.h"
#include "foundation/ProcessInfo.h"
#include "foundation/Task.h"
#include "inspection/OTool.h"
#include "otool/tool/Program.h"

namespace obrelle {

namespace {

const char* const kSystemTool = "/usr/bin/otool";
const char* const kOwnTool = "obrelle-otool";

// The system sets no limit of its own; a tool that hangs must still not hang the
// application, and a minute is far beyond any real listing.
std::atomic<long long> gTimeLimitMilliseconds{60'000};

bool isExecutableFile(const char* path) {
  struct stat info {};
  return stat(path, &info) == 0 && S_ISREG(info.st_mode) && access(path, X_OK) == 0;
}

// "60 s", "0.5 s": whole seconds without a fraction.
std::string secondsText(std::chrono::milliseconds limit) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", static_cast<double>(limit.count()) / 1000.0);
  return text;
}

// The program that $OBRELLE_OTOOL or the system names; none when the tool is our own
// obrelle-otool beside the program, whose listings are then made in-process. $OBRELLE_OTOOL
// always names a program to run, even when it is obrelle-otool.
std::optional<std::string> namedTool() {
  if (const char* chosen = std::getenv("OBRELLE_OTOOL"); chosen && *chosen) return chosen;
  if (isExecutableFile(kSystemTool)) return kSystemTool;
  return std::nullopt;
}

}  // namespace

std::string OTool::toolPath() {
  if (std::optional<std::string> named = namedTool()) return std::move(*named);
  return stringByAppendingPathComponent(stringByDeletingLastPathComponent(currentExecutablePath()), kOwnTool);
}

std::chrono::milliseconds OTool::timeLimit() { return std::chrono::milliseconds(gTimeLimitMilliseconds.load()); }

void OTool::setTimeLimit(std::chrono::milliseconds limit) { gTimeLimitMilliseconds = limit.count(); }

std::vector<std::uint8_t> OTool::_resultDataForArguments(const std::vector<std::string>& arguments) {
  const std::optional<std::string> named = namedTool();
  const std::string option = arguments.empty() ? std::string() : " " + arguments.front();
  const std::string what = (named ? lastPathComponent(*named) : std::string(kOwnTool)) + option;
  auto tooMuch = [&] {
    return IncompleteListing(what + " wrote more than " + std::to_string(Task::kOutputLimit >> 20) + " MiB");
  };

  // In-process there is no time limit: the reader's work grows with the file's load commands
  // alone, and nothing in it waits. The size cap is the pipe's, so that a listing the child
  // would have been cut off for fails here in the same words.
  if (!named) {
    tool::Listing listing = tool::listingOfArguments(arguments, Task::kOutputLimit);
    if (listing.truncated) throw tooMuch();
    return std::move(listing.bytes);
  }

  const std::chrono::milliseconds limit = timeLimit();
  TaskResult run = Task::run(*named, arguments, limit);
  if (!run.timedOut && !run.truncated) return std::move(run.output);
  if (run.truncated) throw tooMuch();
  throw IncompleteListing(what + " did not finish within " + secondsText(limit));
}

std::optional<std::string> OTool::_resultStringForArguments(const std::vector<std::string>& arguments) {
  return asciiString(_resultDataForArguments(arguments));
}

InfoDictionaryRef OTool::loadCommandInfoOfObjectFile(const std::string& path) {
  return loadCommandInfoFromData(_resultDataForArguments({"-l", path}));
}

// The header and image-info listings begin with the file's path, which may be anything but
// ASCII; only the one line that is read must be ASCII text.
InfoDictionaryRef OTool::machoHeaderOfObjectFile(const std::string& path) {
  const auto line = _asciiLineWithPrefix(_resultDataForArguments({"-h", path}), "0x");
  return line ? machoHeaderFromString(*line) : nullptr;
}

InfoDictionaryRef OTool::objCImageInfoOfObjectFile(const std::string& path) {
  const auto line = _asciiLineWithPrefix(_resultDataForArguments({"-o", path}), "flags");
  return line ? objImageInfoFromListing(*line) : nullptr;
}

// An install name, kept as bytes like every name.
std::optional<std::string> OTool::identityOfObjectFile(const std::string& path) {
  const std::vector<std::uint8_t> listing = _resultDataForArguments({"-D", path});
  auto lastLine = listing.end();
  while (lastLine != listing.begin() && *(lastLine - 1) != '\n') --lastLine;
  return std::string(lastLine, listing.end());
}

bool OTool::sharedLibraryInfoOfObjectFile(const std::string& path, InfoDictionary& intoDictionary) {
  InfoDictionary& record = intoDictionary;
  const std::vector<std::uint8_t> loadCommandListing = _resultDataForArguments({"-l", path});
  const InfoDictionaryRef loadCommands = loadCommandInfoFromData(loadCommandListing);
  if (!loadCommands) return false;
  const InfoDictionaryRef header = machoHeaderOfObjectFile(path);
  if (!header) return false;
  const std::vector<std::uint8_t> libraryListing = _resultDataForArguments({"-L", path});

  const std::string* filetype = header->stringForKey("filetype");
  const bool isDylib = filetype != nullptr && *filetype == "6";
  if (!sharedLibraryInfoFromData(libraryListing, record, isDylib)) return false;

  record.setObject(path, "path");
  record.setObject(header, "header");
  if (InfoDictionaryRef objc = objCImageInfoOfObjectFile(path)) record.setObject(objc, "objc");
  auto rpaths = InfoArray::make();
  for (std::string& rpath : rpathsFromData(loadCommandListing)) rpaths->append(std::move(rpath));
  record.setObject(rpaths, "rpaths");

  // Each library entry gets the fields of the load command that names it; the block's own
  // keys never include "path", "version" or "compatibility", so the listing's values stay.
  if (const InfoArrayRef libraries = record.arrayForKey("libraries")) {
    for (const InfoValue& value : *libraries) {
      const InfoDictionaryRef entry = value.dictionary();
      const std::string* name = entry ? entry->stringForKey("path") : nullptr;
      if (name == nullptr) continue;
      if (const InfoDictionaryRef fields = loadCommands->dictionaryForKey(*name))
        entry->takeValuesFromDictionary(*fields);
    }
  }
  return true;
}

InfoDictionaryRef OTool::sharedLibraryInfoOfObjectFile(const std::string& path) {
  auto record = InfoDictionary::make();
  return sharedLibraryInfoOfObjectFile(path, *record) ? record : nullptr;
}

}  // namespace obrelle
