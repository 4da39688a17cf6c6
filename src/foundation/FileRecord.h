// A file's record as the inspection makes it and the file info cache keeps it: typed fields
// in place of keys, so that what a listing said is read once and never parsed again.
// recordDictionary() (FileRecordDictionary.h) gives the same facts as the dictionary the
// report and the window show.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/FileManager.h"
#include "foundation/InfoValue.h"
#include "foundation/Records.h"

namespace obrelle {

// A number of a listing: its value where the text is one (decimal, or hexadecimal after
// "0x"), and the text as listed, which is what the report shows.
struct ListedNumber {
  std::string text;
  std::optional<std::uint64_t> value;

  static ListedNumber fromText(std::string text);
  bool operator==(std::uint64_t n) const { return value && *value == n; }
};

// The fields of the Mach header that the checks read, as the header listing ("-h") gives
// them; each absent when the listing's line was too short to hold it.
struct MachHeader {
  std::optional<ListedNumber> cputype;
  std::optional<ListedNumber> cpusubtype;
  std::optional<ListedNumber> filetype;
  std::optional<ListedNumber> flags;
};

// A slice's processor: the cputype and cpusubtype of its header.
struct CpuType {
  std::uint32_t cputype = 0;
  std::uint32_t cpusubtype = 0;
};

// Mach-O file types that the checks tell apart.
inline constexpr std::uint64_t kFileTypeExecutable = 2;  // MH_EXECUTE
inline constexpr std::uint64_t kFileTypeDylib = 6;       // MH_DYLIB
inline constexpr std::uint64_t kFileTypeBundle = 8;      // MH_BUNDLE

// A platform the file is built for (LC_BUILD_VERSION, LC_VERSION_MIN_*), as the listing
// gives it: "macos", "ios", "maccatalyst", ...; versions as printed ("11.0", "10.13").
struct BuildVersion {
  std::string platform;
  std::string minos;
  std::string sdk;
};

// The fields of a load command as the load-command listing ("-l") prints them ("cmd",
// "cmdsize", "name", "time stamp", ...), in its order, packed into one string: a program's
// library entries hold tens of thousands of them.
class LoadCommandFields {
 public:
  LoadCommandFields() = default;
  explicit LoadCommandFields(const std::vector<std::pair<std::string, std::string>>& fields);
  LoadCommandFields(std::initializer_list<std::pair<std::string_view, std::string_view>> fields);

  // Calls visit(field, value) for each field, in order.
  template <typename Visit>
  void forEach(Visit&& visit) const {
    for (std::size_t at = 0; at < packed_.size();) {
      const std::string_view field = next(at);
      const std::string_view value = next(at);
      visit(field, value);
    }
  }
  // The value of the first field of that name.
  std::optional<std::string_view> find(std::string_view field) const;
  bool empty() const { return packed_.empty(); }

 private:
  template <typename Fields>
  void pack(const Fields& fields);
  void append(std::string_view text);
  std::string_view next(std::size_t& at) const;

  std::string packed_;  // each text after its length in four bytes
};

// A library that a file lists: its install name and versions as the linked-library listing
// ("-L") prints them, and the fields of the load command that names it, which nothing reads
// but the report and the weak-link test.
struct LibraryEntry {
  std::string installName;
  std::string currentVersion;
  std::string compatibilityVersion;
  LoadCommandFields loadCommandFields;
};

// What the inspection made of a file.
enum class RecordKind {
  Inspected,          // a Mach-O file whose slice was listed
  LacksArchitecture,  // a Mach-O file without a slice of the architecture asked for
  Unreadable,         // no object file, a slice that could not be listed, a listing cut short
  TextStub,           // an SDK's text stub standing for a system library
};

// A universal file's platforms of the slice listed, kept under its architecture so that the
// records of several slices of one file can be put together.
struct ListedSlice {
  std::string architecture;
  std::vector<BuildVersion> buildVersions;
};

struct FileRecord {
  RecordKind kind = RecordKind::Unreadable;
  std::string path;
  // The slices a universal file lists, or a thin file's own architecture; none when the file
  // was not read as an object file.
  std::optional<std::vector<std::string>> architectures;
  // The processor of each of those slices, in the same order.
  std::vector<CpuType> sliceTypes;
  // The architecture asked for that the file lacks (LacksArchitecture).
  std::optional<std::string> missingArchitecture;
  std::optional<MachHeader> header;
  // A dynamic library's own install name and versions (a text stub's too).
  std::optional<std::string> id;
  std::optional<std::string> version;
  std::optional<std::string> compatibility;
  // None for a dynamic library whose linked-library listing held not even its identity.
  std::optional<std::vector<LibraryEntry>> libraries;
  // The Objective-C image info's flags, as listed ("-o").
  std::optional<std::string> objcFlags;
  std::optional<std::vector<std::string>> rpaths;
  // One for most files; a zippered library names two.
  std::vector<BuildVersion> buildVersions;
  std::optional<ListedSlice> listedSlice;
  // What the file system says of the file.
  std::optional<FileAttributes> attributes;
  std::optional<bool> isExecutable;
  // In the order they were found; each severity's findings keep their order in the report.
  std::vector<Finding> findings;

  void addFinding(Severity severity, std::string_view code, std::string text);
  // Whether the file is code that a loader loads: a program, a dynamic library or a plug-in.
  bool isLoadedCode() const;
  std::optional<std::uint64_t> fileType() const;
};

using ConstFileRecordRef = std::shared_ptr<const FileRecord>;

}  // namespace obrelle
