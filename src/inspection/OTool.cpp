// Running the object-file display tool and assembling one file's record from its listings.
// When the tool would be our own obrelle-otool, its listings are made in this process by the
// code the program runs (otool/tool/Program.h): the same bytes, without a process start; and
// mostly not made at all, the record read from the records they would be printed from
// (OwnReaderRecord.h).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <utility>

#include "foundation/PathString.h"
#include "foundation/ProcessInfo.h"
#include "foundation/Records.h"
#include "foundation/Task.h"
#include "inspection/OTool.h"
#include "inspection/ObjectFileFacts.h"
#include "inspection/OwnReaderRecord.h"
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
  // Asked once: the system's tool does not come or go while the program runs, and every
  // inspection asks.
  static const bool systemToolPresent = isExecutableFile(kSystemTool);
  if (systemToolPresent) return kSystemTool;
  return std::nullopt;
}

}  // namespace

bool OTool::listsInProcess() { return !namedTool(); }

std::string OTool::toolPath() {
  if (std::optional<std::string> named = namedTool()) return std::move(*named);
  return stringByAppendingPathComponent(stringByDeletingLastPathComponent(currentExecutablePath()), kOwnTool);
}

std::chrono::milliseconds OTool::timeLimit() { return std::chrono::milliseconds(gTimeLimitMilliseconds.load()); }

void OTool::setTimeLimit(std::chrono::milliseconds limit) { gTimeLimitMilliseconds = limit.count(); }

namespace {

// The name a failed listing goes by: the tool and the first argument.
std::string listingName(const std::optional<std::string>& named, const std::vector<std::string>& arguments) {
  const std::string option = arguments.empty() ? std::string() : " " + arguments.front();
  return (named ? lastPathComponent(*named) : std::string(kOwnTool)) + option;
}

IncompleteListing tooMuch(const std::string& what) {
  return IncompleteListing(what + " wrote more than " + std::to_string(Task::kOutputLimit >> 20) + " MiB");
}

// An in-process listing's bytes. The size cap is the pipe's, so that a listing the child would
// have been cut off for fails here in the same words.
std::vector<std::uint8_t> ownListingData(tool::Listing listing, const std::vector<std::string>& arguments) {
  if (listing.truncated) throw tooMuch(listingName(std::nullopt, arguments));
  return std::move(listing.bytes);
}

}  // namespace

std::vector<std::uint8_t> OTool::_resultDataForArguments(const std::vector<std::string>& arguments) {
  const std::optional<std::string> named = namedTool();

  // In-process there is no time limit: the reader's work grows with the file's load commands
  // alone, and nothing in it waits.
  if (!named) return ownListingData(tool::listingOfArguments(arguments, Task::kOutputLimit), arguments);

  const std::chrono::milliseconds limit = timeLimit();
  TaskResult run = Task::run(*named, arguments, limit);
  if (!run.timedOut && !run.truncated) return std::move(run.output);
  if (run.truncated) throw tooMuch(listingName(named, arguments));
  throw IncompleteListing(listingName(named, arguments) + " did not finish within " + secondsText(limit));
}

std::optional<std::string> OTool::_resultStringForArguments(const std::vector<std::string>& arguments) {
  return asciiString(_resultDataForArguments(arguments));
}

std::optional<OTool::LoadCommandBlocks> OTool::loadCommandInfoOfObjectFile(const std::string& path) {
  return loadCommandInfoFromData(_resultDataForArguments({"-l", path}));
}

std::vector<std::string> OTool::universalArchitecturesOfObjectFile(const std::string& path) {
  if (!namedTool()) {
    tool::FileListings oneRead(path);
    if (auto architectures = universalArchitecturesWithOwnReader(oneRead, path)) return std::move(*architectures);
  }
  return architecturesFromFatListing(_resultDataForArguments({"-f", path}));
}

// The header and image-info listings begin with the file's path, which may be anything but
// ASCII; only the one line that is read must be ASCII text.
std::optional<MachHeader> OTool::machoHeaderOfObjectFile(const std::string& path) {
  if (!namedTool()) {
    tool::FileListings oneRead(path);
    if (auto header = machHeaderWithOwnReader(oneRead, path)) return std::move(*header);
  }
  const auto line = _asciiLineWithPrefix(_resultDataForArguments({"-h", path}), "0x");
  return line ? machoHeaderFromString(*line) : std::nullopt;
}

std::optional<std::string> OTool::objCImageInfoOfObjectFile(const std::string& path) {
  const auto line = _asciiLineWithPrefix(_resultDataForArguments({"-o", path}), "flags");
  return line ? objImageInfoFromListing(*line) : std::nullopt;
}

// An install name, kept as bytes like every name.
std::optional<std::string> OTool::identityOfObjectFile(const std::string& path) {
  const std::vector<std::uint8_t> listing = _resultDataForArguments({"-D", path});
  auto lastLine = listing.end();
  while (lastLine != listing.begin() && *(lastLine - 1) != '\n') --lastLine;
  return std::string(lastLine, listing.end());
}

namespace {

// The listing of path for option, of the slice that slice names ({} or {"-arch", NAME}): from
// own, one read of the file, when the tool is our own, else from the tool as
// _resultDataForArguments() runs it.
std::vector<std::uint8_t> listingData(tool::FileListings* own, const std::vector<std::string>& slice,
                                      const char* option, const std::string& path) {
  std::vector<std::string> arguments = slice;
  arguments.push_back(option);
  arguments.push_back(path);
  // "-arch" with an empty name is a usage error, which own does not make: it takes none for none.
  const std::string_view arch = slice.empty() ? std::string_view() : std::string_view(slice.back());
  if (!own || (!slice.empty() && arch.empty())) return OTool::_resultDataForArguments(arguments);
  return ownListingData(own->listing(option[1], arch, Task::kOutputLimit), arguments);
}

// The tool's four listings of one slice, each taken once, in this order. A tool run as a child
// costs a process start, tens of milliseconds for the platform's: its four runs then go at
// once, and their failures still surface in the order the listings are taken. Made
// in-process (own), a listing is made when it is taken, so one that fails stops those after it.
class SliceListings {
 public:
  enum Listing : std::size_t { kLoadCommands, kHeader, kLibraries, kImageInfo };

  SliceListings(const std::string& path, const std::vector<std::string>& slice, tool::FileListings* own)
      : path_(path), slice_(slice), own_(own) {
    if (own_) return;
    const std::atomic<bool>* cancelled = Task::currentCancellationFlag();
    for (std::size_t i = 0; i < runs_.size(); ++i)
      runs_[i] = std::async(std::launch::async, [this, cancelled, i] {
        const Task::CancellationScope sameAsTheCaller(cancelled);
        return make(i);
      });
  }
  SliceListings(const SliceListings&) = delete;
  SliceListings& operator=(const SliceListings&) = delete;

  std::vector<std::uint8_t> take(Listing listing) {
    return runs_[listing].valid() ? runs_[listing].get() : make(listing);
  }

 private:
  std::vector<std::uint8_t> make(std::size_t listing) const {
    static const char* const options[] = {"-l", "-h", "-L", "-o"};
    return listingData(own_, slice_, options[listing], path_);
  }

  const std::string& path_;
  const std::vector<std::string>& slice_;
  tool::FileListings* own_;
  std::array<std::future<std::vector<std::uint8_t>>, 4> runs_;
};

// A file's facts as its listings give them, parsed back: from the tool as
// _resultDataForArguments() runs it, or from own, one read of the file, when the tool is our own.
class ListedFacts final : public ObjectFileFacts {
 public:
  ListedFacts(const std::string& path, tool::FileListings* own) : path_(path), own_(own) {}

  std::optional<UniversalHeaders> universalHeaders() override {
    const std::vector<std::uint8_t> fatListing = listingData(own_, {}, "-f", path_);
    UniversalHeaders headers{
        OTool::sliceTypesFromFatListing(fatListing), OTool::architecturesFromFatListing(fatListing), {}};
    if (!fatListing.empty())
      headers.firstLine = std::string(fatListing.begin(), std::find(fatListing.begin(), fatListing.end(), '\n'));
    return headers;
  }

  bool chooseSlice(const std::optional<std::string>& architecture) override {
    if (architecture) slice_ = {"-arch", *architecture};
    listings_.emplace(path_, slice_, own_);
    return true;
  }

  bool listsLoadCommands() override {
    loadCommandListing_ = listings_->take(SliceListings::kLoadCommands);
    loadCommands_ = OTool::loadCommandInfoFromData(loadCommandListing_);
    return loadCommands_.has_value();
  }

  // The header and image-info listings begin with the file's path, which may be anything
  // but ASCII; only the one line that is read must be ASCII text.
  std::optional<MachHeader> header() override {
    const auto headerLine = OTool::_asciiLineWithPrefix(listings_->take(SliceListings::kHeader), "0x");
    return headerLine ? OTool::machoHeaderFromString(*headerLine) : std::nullopt;
  }

  Filling fillSlice(FileRecord& filled, bool isDylib) override {
    const std::vector<std::uint8_t> libraryListing = listings_->take(SliceListings::kLibraries);
    if (!OTool::sharedLibraryInfoFromData(libraryListing, filled, isDylib)) return Filling::Unlisted;
    const auto flagsLine = OTool::_asciiLineWithPrefix(listings_->take(SliceListings::kImageInfo), "flags");
    if (flagsLine) filled.objcFlags = OTool::objImageInfoFromListing(*flagsLine);
    filled.rpaths = OTool::rpathsFromData(loadCommandListing_);
    filled.buildVersions = OTool::buildVersionsFromData(loadCommandListing_);
    // Each library entry gets the fields of the load command that names it.
    if (filled.libraries)
      for (LibraryEntry& entry : *filled.libraries)
        if (const auto fields = loadCommands_->find(entry.installName); fields != loadCommands_->end())
          entry.loadCommandFields = LoadCommandFields(fields->second);
    return Filling::Filled;
  }

 private:
  const std::string& path_;
  tool::FileListings* own_;
  std::vector<std::string> slice_;  // {} or {"-arch", NAME}
  std::optional<SliceListings> listings_;
  std::vector<std::uint8_t> loadCommandListing_;
  std::optional<OTool::LoadCommandBlocks> loadCommands_;
};

// The record from the listings, parsed back; own when they are our own tool's.
OTool::Inspection inspectFromListings(const std::string& path, tool::FileListings* own,
                                      const std::optional<std::string>& architecture, FileRecord& intoRecord,
                                      std::string* why) {
  ListedFacts facts(path, own);
  // Listings answer every question: they are what the other facts are held to.
  return *assembleRecord(facts, path, architecture, intoRecord, why);
}

}  // namespace

OTool::Inspection OTool::inspectObjectFile(const std::string& path, const std::optional<std::string>& architecture,
                                           FileRecord& intoRecord, std::string* why, const BytesReader* alsoRead) {
  if (namedTool()) return inspectFromListings(path, nullptr, architecture, intoRecord, why);
  // Our own tool's listings would be made from one read of the file by our own reader: its
  // records give the same record without them, but where they cannot vouch for that.
  tool::FileListings oneRead(path);
  std::optional<Inspection> answer = inspectWithOwnReader(oneRead, path, architecture, intoRecord, why);
  if (!answer) answer = inspectFromListings(path, &oneRead, architecture, intoRecord, why);
  std::string unread;
  if (const macho::MappedFile* file = alsoRead && *answer == Inspection::Inspected ? oneRead.file(unread) : nullptr;
      file && !file->shrank())
    (*alsoRead)(file->bytes());
  return *answer;
}

OTool::Inspection OTool::inspectObjectFileListings(const std::string& path,
                                                   const std::optional<std::string>& architecture,
                                                   FileRecord& intoRecord, std::string* why) {
  std::optional<tool::FileListings> oneRead;
  if (!namedTool()) oneRead.emplace(path);
  return inspectFromListings(path, oneRead ? &*oneRead : nullptr, architecture, intoRecord, why);
}

bool OTool::sharedLibraryInfoOfObjectFile(const std::string& path, FileRecord& intoRecord) {
  return inspectObjectFile(path, std::nullopt, intoRecord) == Inspection::Inspected;
}

std::shared_ptr<FileRecord> OTool::sharedLibraryInfoOfObjectFile(const std::string& path) {
  auto record = std::make_shared<FileRecord>();
  return sharedLibraryInfoOfObjectFile(path, *record) ? record : nullptr;
}

}  // namespace obrelle
