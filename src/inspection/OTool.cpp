// Running the object-file display tool and assembling one file's record from its listings.
// When the tool would be our own obrelle-otool, its listings are made in this process by the
// code the program runs (otool/tool/Program.h): the same bytes, without a process start.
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

// The header and image-info listings begin with the file's path, which may be anything but
// ASCII; only the one line that is read must be ASCII text.
std::optional<MachHeader> OTool::machoHeaderOfObjectFile(const std::string& path) {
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

// The record of a slice whose load commands and header were read: its libraries, each with
// the fields of the load command that names it, its image info, rpaths and platforms. False
// when the linked-library listing cannot be read.
bool sliceRecordFromListings(const std::string& path, SliceListings& listings,
                             const std::vector<std::uint8_t>& loadCommandListing,
                             const OTool::LoadCommandBlocks& loadCommands, MachHeader header, FileRecord& filled) {
  const std::vector<std::uint8_t> libraryListing = listings.take(SliceListings::kLibraries);

  const bool isDylib = header.filetype && *header.filetype == kFileTypeDylib;
  if (!OTool::sharedLibraryInfoFromData(libraryListing, filled, isDylib)) return false;

  filled.path = path;
  filled.header = std::move(header);
  const auto flagsLine = OTool::_asciiLineWithPrefix(listings.take(SliceListings::kImageInfo), "flags");
  if (flagsLine) filled.objcFlags = OTool::objImageInfoFromListing(*flagsLine);
  filled.rpaths = OTool::rpathsFromData(loadCommandListing);
  filled.buildVersions = OTool::buildVersionsFromData(loadCommandListing);

  // Each library entry gets the fields of the load command that names it.
  if (filled.libraries)
    for (LibraryEntry& entry : *filled.libraries)
      if (const auto fields = loadCommands.find(entry.installName); fields != loadCommands.end())
        entry.loadCommandFields = LoadCommandFields(fields->second);
  return true;
}

}  // namespace

OTool::Inspection OTool::inspectObjectFile(const std::string& path, const std::optional<std::string>& architecture,
                                           FileRecord& intoRecord, std::string* why) {
  FileRecord& record = intoRecord;
  // Our own tool's listings all come from one read of the file.
  std::optional<tool::FileListings> ownListings;
  if (!namedTool()) ownListings.emplace(path);
  tool::FileListings* oneRead = ownListings ? &*ownListings : nullptr;
  const std::vector<std::uint8_t> fatListing = listingData(oneRead, {}, "-f", path);
  std::vector<CpuType> sliceTypes = sliceTypesFromFatListing(fatListing);
  std::vector<std::string> architectures = architecturesFromFatListing(fatListing);
  const bool universal = !architectures.empty();
  auto noteArchitectures = [&] {
    record.architectures = architectures;
    record.sliceTypes = sliceTypes;
  };
  auto has = [&](const std::string& name) {
    return std::find(architectures.begin(), architectures.end(), name) != architectures.end();
  };
  if (universal && architecture && !has(*architecture)) {
    noteArchitectures();
    return Inspection::LacksArchitecture;
  }
  // Only a universal file is told which slice: a thin file is the slice it is.
  std::vector<std::string> slice;
  if (universal && architecture) slice = {"-arch", *architecture};
  SliceListings listings(path, slice, oneRead);
  const Inspection unreadable = universal ? Inspection::SliceUnreadable : Inspection::NotAnObjectFile;

  const std::vector<std::uint8_t> loadCommandListing = listings.take(SliceListings::kLoadCommands);
  const std::optional<LoadCommandBlocks> loadCommands = loadCommandInfoFromData(loadCommandListing);
  if (!loadCommands) return unreadable;
  // The header and image-info listings begin with the file's path, which may be anything
  // but ASCII; only the one line that is read must be ASCII text.
  const auto headerLine = _asciiLineWithPrefix(listings.take(SliceListings::kHeader), "0x");
  std::optional<MachHeader> header = headerLine ? machoHeaderFromString(*headerLine) : std::nullopt;
  if (!header) return unreadable;
  // Some tools take "-arch" and list the slice of their own choice all the same: what they
  // listed would pass for the slice that was asked for.
  if (!slice.empty()) {
    const auto listedInstead = architectureOfHeader(*header);
    if (listedInstead && *listedInstead != *architecture) {
      if (why) *why = "the display tool listed its " + *listedInstead + " slice instead";
      return Inspection::SliceUnreadable;
    }
  }
  if (!universal) {
    if (auto own = architectureOfHeader(*header)) architectures = {*own};
    if (auto own = cpuTypeOfHeader(*header)) sliceTypes = {*own};
    if (architecture && !architectures.empty() && !has(*architecture)) {
      noteArchitectures();
      return Inspection::LacksArchitecture;
    }
  }

  const std::optional<std::string> listed = architectureOfHeader(*header);
  FileRecord filled;
  if (!sliceRecordFromListings(path, listings, loadCommandListing, *loadCommands, std::move(*header), filled))
    return unreadable;
  // A universal file's record keeps the platforms of the slice just listed under that slice's
  // architecture too: the records of several slices of one file can then be put together
  // without one slice's values standing for all.
  if (architectures.size() > 1 && listed) filled.listedSlice = ListedSlice{*listed, filled.buildVersions};
  // A thin file has no universal headers to list; words where there should be none are the
  // tool's complaint about headers that it could not read.
  if (!universal && !fatListing.empty()) {
    auto lineEnd = std::find(fatListing.begin(), fatListing.end(), '\n');
    filled.addFinding(Severity::Error, code::kSliceUnreadable,
                      "its universal headers could not be read: " + std::string(fatListing.begin(), lineEnd));
  }
  filled.kind = RecordKind::Inspected;
  record = std::move(filled);
  noteArchitectures();
  return Inspection::Inspected;
}

bool OTool::sharedLibraryInfoOfObjectFile(const std::string& path, FileRecord& intoRecord) {
  return inspectObjectFile(path, std::nullopt, intoRecord) == Inspection::Inspected;
}

std::shared_ptr<FileRecord> OTool::sharedLibraryInfoOfObjectFile(const std::string& path) {
  auto record = std::make_shared<FileRecord>();
  return sharedLibraryInfoOfObjectFile(path, *record) ? record : nullptr;
}

}  // namespace obrelle
