// The facts of a file taken from our own reader's records, each text made by the function
// the listing's printer calls for that field, then turned as the listing's parser turns it.
#include "inspection/OwnReaderRecord.h"

#include <time.h>

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/CStringText.h"
#include "foundation/PathString.h"
#include "foundation/Task.h"
#include "inspection/FoundationVersion.h"
#include "inspection/ListingWords.h"
#include "inspection/ObjectFileFacts.h"
#include "otool/listing/Listings.h"
#include "otool/macho/Architecture.h"
#include "otool/macho/LoadCommandKinds.h"
#include "otool/macho/MachOReader.h"
#include "otool/tool/Program.h"

namespace obrelle {

namespace {

using listing::TextBuffer;
using macho::CommandLayout;
using macho::LoadCommandKind;
using macho::LoadCommandRecord;

// Text taken from the file as the listings show it.
std::string shown(std::string_view text) {
  std::string shownText(text);
  for (char& c : shownText) c = listing::shownByte(c);
  return shownText;
}

// A field's value as the load-command parser keeps it: its words, split at each space, joined
// as path components ("2 Thu Jan  1" becomes "2/Thu/Jan//1"; a first word "/" is the root,
// which takes no separator after it).
std::string parsedValue(std::string_view value) {
  std::string kept(value);
  std::size_t from = 0;
  if (kept.starts_with("/ ")) {
    kept.erase(1, 1);
    from = 1;
  }
  std::replace(kept.begin() + static_cast<std::ptrdiff_t>(from), kept.end(), ' ', '/');
  return kept;
}

// Whether a listing of size bytes stays under the size cap that a listing is cut at.
bool fits(std::uint64_t size) { return size < Task::kOutputLimit; }

// The command's string field of that label, when its kind has one of that label.
std::optional<std::string_view> stringField(const LoadCommandRecord& record, const LoadCommandKind& kind,
                                            std::string_view label) {
  if (!kind.stringField || kind.stringField != label) return std::nullopt;
  std::optional<std::uint32_t> offset;
  if (kind.layout == CommandLayout::Dylib) {
    if (const auto dylib = record.as<macho::DylibCommand>()) offset = dylib->name;
  } else if (kind.layout == CommandLayout::String) {
    if (const auto command = record.as<macho::StringCommand>()) offset = command->offset;
  }
  return offset ? record.text(*offset) : std::nullopt;
}

class OwnReaderFacts final : public ObjectFileFacts {
 public:
  OwnReaderFacts(tool::FileListings& oneRead, const std::string& path) : oneRead_(oneRead), path_(path) {}

  std::optional<UniversalHeaders> universalHeaders() override;
  bool chooseSlice(const std::optional<std::string>& architecture) override;
  // Our own tool lists every file that it is given, if only as a message.
  bool listsLoadCommands() override { return true; }
  std::optional<MachHeader> header() override;
  Filling fillSlice(FileRecord& filled, bool isDylib) override;

 private:
  bool open();
  // What a listing's message about problem takes, and its line.
  std::uint64_t messageSize(std::string_view problem) const { return 18 + path_.size() + problem.size(); }
  std::string messageLine(std::string_view problem) const;
  // A field's text, as print(scratch) makes it.
  template <typename Print>
  std::string text(Print&& print) {
    scratch_.clear();
    print(scratch_);
    return scratch_.text();
  }
  bool librariesReadAsListed() const;
  bool fillLibraries(FileRecord& filled, bool isDylib);
  bool fillRpaths(FileRecord& filled) const;
  bool fillBuildVersions(FileRecord& filled);
  void fillLoadCommandFields(std::vector<LibraryEntry>& libraries);
  LoadCommandFields loadCommandFields(const LoadCommandRecord& record, const LoadCommandKind& kind,
                                      const std::string& name);

  tool::FileListings& oneRead_;
  const std::string& path_;
  bool opened_ = false;
  const macho::MappedFile* file_ = nullptr;  // none when it cannot be read
  std::string openError_;                    // then why
  std::optional<macho::ReadResult> thin_;    // a thin file's image, read for its universal headers
  std::optional<macho::Image> image_;        // the slice chosen, when it could be read
  TextBuffer scratch_{64};
};

// False where the listings would not be of this file: run() takes a path that begins with "-"
// for an option.
bool OwnReaderFacts::open() {
  if (path_.starts_with('-')) return false;
  if (!opened_) {
    opened_ = true;
    file_ = oneRead_.file(openError_);
  }
  return true;
}

std::string OwnReaderFacts::messageLine(std::string_view problem) const {
  std::string line = tool::problemMessage(path_, problem);
  line.pop_back();
  return line;
}

std::optional<ObjectFileFacts::UniversalHeaders> OwnReaderFacts::universalHeaders() {
  if (!open()) return std::nullopt;
  UniversalHeaders answer;
  if (!file_) {
    if (!fits(messageSize(openError_))) return std::nullopt;
    answer.firstLine = messageLine(openError_);
    return answer;
  }
  const auto bytes = file_->bytes();
  if (const auto headers = macho::readUniversalHeaders(bytes)) {
    if (!headers->problems.empty()) {
      // Headers whose layout is broken are not listed; each fault is named instead.
      std::uint64_t size = 0;
      for (const std::string& problem : headers->problems) size += messageSize(problem);
      if (!fits(size)) return std::nullopt;
      answer.firstLine = messageLine(headers->problems.front());
    } else {
      std::uint64_t size = listing::universalHeadersListingBound(*headers);
      for (const std::string& problem : macho::universalSliceProblems(bytes, *headers)) size += messageSize(problem);
      if (!fits(size)) return std::nullopt;
      for (const macho::UniversalSlice& slice : headers->slices) {
        // As the listing prints it: the subtype without its capability bits.
        const CpuType type{slice.cputype, slice.cpusubtype & ~macho::kCpuSubtypeMask};
        answer.sliceTypes.push_back(type);
        answer.architectures.push_back(macho::architectureName(type.cputype, type.cpusubtype));
      }
      answer.firstLine = "Fat headers";
    }
  } else {
    // A thin file lists no universal headers, only what is wrong with reading it.
    macho::ReadResult read = macho::readImage(bytes);
    if (!read.image) {
      if (!fits(messageSize(read.error))) return std::nullopt;
      answer.firstLine = messageLine(read.error);
    } else if (!read.image->problems.empty()) {
      return std::nullopt;
    }
    thin_ = std::move(read);
  }
  if (file_->shrank()) return std::nullopt;
  return answer;
}

bool OwnReaderFacts::chooseSlice(const std::optional<std::string>& architecture) {
  if (!open()) return false;
  // Every listing is the one message of a file that cannot be read, or of a slice that cannot.
  if (!file_) return fits(messageSize(openError_));
  // "-arch" without a name is a usage error.
  if (architecture && architecture->empty()) return false;
  macho::ReadResult read = !architecture && thin_
                               ? std::move(*thin_)
                               : macho::readImage(file_->bytes(), architecture ? *architecture : std::string_view());
  thin_.reset();
  if (!read.image) return fits(messageSize(read.error)) && !file_->shrank();
  if (!read.image->problems.empty()) return false;
  image_ = std::move(read.image);
  // The image-info parser would take the path's line for its flags line.
  const std::string pathLine = shown(path_) + ':';
  if (trimmed(pathLine).starts_with("flags")) return false;
  // The load-command listing is the longest; the image-info listing adds its message to the
  // path line, which is within the same bound.
  if (!fits(2 * path_.size() + 4096 + listing::loadCommandsListingBound(*image_))) return false;
  if (!librariesReadAsListed()) return false;
  return !file_->shrank();
}

// The linked-library parser finds a name from the first byte after the white space that
// begins its line to the byte before its first "(".
bool OwnReaderFacts::librariesReadAsListed() const {
  for (const LoadCommandRecord& record : image_->commands) {
    const LoadCommandKind* kind = macho::findLoadCommandKind(record.cmd);
    if (!kind || kind->layout != CommandLayout::Dylib) continue;
    const auto name = stringField(record, *kind, kind->stringField);
    if (!name || name->empty() || name->front() == ' ' || name->find('(') != std::string_view::npos) return false;
  }
  return true;
}

std::optional<MachHeader> OwnReaderFacts::header() {
  // A listing of no image is a message alone, with no header line.
  if (!image_) return std::nullopt;
  const macho::MachHeader& h = image_->header;
  MachHeader header;
  header.cputype = ListedNumber::fromText(text([&](TextBuffer& out) { listing::printCpuType(h.cputype, out); }));
  header.cpusubtype =
      ListedNumber::fromText(text([&](TextBuffer& out) { listing::printCpuSubtype(h.cpusubtype, out); }));
  header.filetype = ListedNumber::fromText(text([&](TextBuffer& out) { listing::printFileType(h.filetype, out); }));
  header.flags = ListedNumber::fromText(text([&](TextBuffer& out) { listing::printHeaderFlags(h.flags, out); }));
  return header;
}

ObjectFileFacts::Filling OwnReaderFacts::fillSlice(FileRecord& filled, bool isDylib) {
  if (!image_ || !fillLibraries(filled, isDylib) || !fillRpaths(filled) || !fillBuildVersions(filled))
    return Filling::Declined;
  if (const auto section = macho::findObjCImageInfo(*image_); section && section->info)
    filled.objcFlags = text([&](TextBuffer& out) { listing::printImageInfoFlags(section->info->flags, out); });
  if (filled.libraries) fillLoadCommandFields(*filled.libraries);
  return file_->shrank() ? Filling::Declined : Filling::Filled;
}

// As the linked-library listing ("-L") lists them, the first as its identity for a dynamic
// library: whatever command names it.
bool OwnReaderFacts::fillLibraries(FileRecord& filled, bool isDylib) {
  if (!isDylib) filled.libraries.emplace();
  for (const LoadCommandRecord& record : image_->commands) {
    const LoadCommandKind* kind = macho::findLoadCommandKind(record.cmd);
    if (!kind || kind->layout != CommandLayout::Dylib) continue;
    const auto dylib = record.as<macho::DylibCommand>();
    const auto name = stringField(record, *kind, kind->stringField);
    if (!dylib || !name) return false;
    std::string installName = shown(*name);
    std::string compatibility =
        text([&](TextBuffer& out) { listing::printVersion(dylib->compatibility_version, out); });
    std::string current = text([&](TextBuffer& out) { listing::printVersion(dylib->current_version, out); });
    if (lastPathComponent(installName) == "Foundation") current = decoratedFoundationVersion(current);
    if (filled.libraries) {
      filled.libraries->push_back({std::move(installName), std::move(current), std::move(compatibility), {}});
    } else {
      filled.id = installName;
      filled.path = std::move(installName);
      filled.version = std::move(current);
      filled.compatibility = std::move(compatibility);
      filled.libraries.emplace();
    }
  }
  return true;
}

bool OwnReaderFacts::fillRpaths(FileRecord& filled) const {
  std::vector<std::string>& rpaths = filled.rpaths.emplace();
  for (const LoadCommandRecord& record : image_->commands) {
    if (record.cmd != macho::kLcRpath) continue;
    const auto path = stringField(record, *macho::findLoadCommandKind(record.cmd), "path");
    if (!path) return false;
    rpaths.push_back(shown(*path));
  }
  return true;
}

bool OwnReaderFacts::fillBuildVersions(FileRecord& filled) {
  for (const LoadCommandRecord& record : image_->commands) {
    const LoadCommandKind* kind = macho::findLoadCommandKind(record.cmd);
    if (!kind) continue;
    if (kind->layout == CommandLayout::BuildVersion) {
      const auto build = record.as<macho::BuildVersionCommand>();
      if (!build) return false;
      filled.buildVersions.push_back(
          {recordedPlatformName(text([&](TextBuffer& out) { listing::printPlatform(build->platform, out); })),
           text([&](TextBuffer& out) { listing::printShortVersion(build->minos, out); }),
           text([&](TextBuffer& out) { listing::printSdkVersion(build->sdk, out); })});
    } else if (kind->layout == CommandLayout::VersionMin) {
      const char* platform = versionMinPlatform(kind->name);
      if (!platform) continue;
      const auto versionMin = record.as<macho::VersionMinCommand>();
      if (!versionMin) return false;
      filled.buildVersions.push_back(
          {platform, text([&](TextBuffer& out) { listing::printShortVersion(versionMin->version, out); }),
           text([&](TextBuffer& out) { listing::printSdkVersion(versionMin->sdk, out); })});
    }
  }
  return true;
}

// The load-command parser files each block of fields that has a "name" field under that
// field's first word, a later block replacing an earlier one of the same name, and a library
// gets the block filed under its install name.
void OwnReaderFacts::fillLoadCommandFields(std::vector<LibraryEntry>& libraries) {
  std::unordered_map<std::string, const LoadCommandRecord*> named;
  for (const LoadCommandRecord& record : image_->commands) {
    const LoadCommandKind* kind = macho::findLoadCommandKind(record.cmd);
    if (!kind) continue;
    const auto name = stringField(record, *kind, "name");
    if (!name) continue;
    std::string word = shown(name->substr(0, name->find(' ')));
    // "name stamp" reads as a label of two words, and so names nothing.
    if (isLabelsSecondWord(word)) continue;
    named.insert_or_assign(std::move(word), &record);
  }
  bool zoneRead = false;
  for (LibraryEntry& entry : libraries) {
    const auto block = named.find(entry.installName);
    if (block == named.end()) continue;
    // The time stamps are in the local time zone, read now as a listing made now reads it.
    if (!zoneRead) {
      tzset();
      zoneRead = true;
    }
    entry.loadCommandFields =
        loadCommandFields(*block->second, *macho::findLoadCommandKind(block->second->cmd), block->first);
  }
}

// The fields of a block as the load-command parser keeps them, the words of a label and of a
// value joined by "/" ("time/stamp": "2/Thu/Jan//1/00:00:02/1970"), in the listing's order.
LoadCommandFields OwnReaderFacts::loadCommandFields(const LoadCommandRecord& record, const LoadCommandKind& kind,
                                                    const std::string& name) {
  const std::string command = parsedValue(kind.name);
  const std::string size = text([&](TextBuffer& out) { out.dec(record.cmdsize); });
  const auto dylib = kind.layout == CommandLayout::Dylib ? record.as<macho::DylibCommand>() : std::nullopt;
  if (!dylib) return LoadCommandFields{{"cmd", command}, {"cmdsize", size}, {"name", name}};
  const std::string timeStamp =
      parsedValue(text([&](TextBuffer& out) { listing::printDylibTimeStamp(dylib->timestamp, out); }));
  const std::string current =
      parsedValue(text([&](TextBuffer& out) { listing::printDylibVersion(dylib->current_version, out); }));
  const std::string compatibility =
      parsedValue(text([&](TextBuffer& out) { listing::printDylibVersion(dylib->compatibility_version, out); }));
  return LoadCommandFields{{"cmd", command},
                           {"cmdsize", size},
                           {"name", name},
                           {"time/stamp", timeStamp},
                           {"current/version", current},
                           {"compatibility/version", compatibility}};
}

}  // namespace

std::optional<OTool::Inspection> inspectWithOwnReader(tool::FileListings& oneRead, const std::string& path,
                                                      const std::optional<std::string>& architecture,
                                                      FileRecord& intoRecord, std::string* why) {
  OwnReaderFacts facts(oneRead, path);
  return assembleRecord(facts, path, architecture, intoRecord, why);
}

std::optional<std::vector<std::string>> universalArchitecturesWithOwnReader(tool::FileListings& oneRead,
                                                                            const std::string& path) {
  OwnReaderFacts facts(oneRead, path);
  auto headers = facts.universalHeaders();
  if (!headers) return std::nullopt;
  return std::move(headers->architectures);
}

std::optional<std::optional<MachHeader>> machHeaderWithOwnReader(tool::FileListings& oneRead, const std::string& path) {
  OwnReaderFacts facts(oneRead, path);
  if (!facts.chooseSlice(std::nullopt)) return std::nullopt;
  return facts.header();
}

}  // namespace obrelle
