// The inspection front end: turns the object-file display tool's listings into records.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/CStringText.h"
#include "foundation/FileRecord.h"

namespace obrelle {

// A run of the tool that ended before its listing did: it ran out of time or wrote more than
// the size cap. What it wrote is no listing, so the inspection fails with this text.
class IncompleteListing : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class OTool {
 public:
  OTool() = delete;

  // What became of an inspection for one architecture.
  enum class Inspection {
    Inspected,
    NotAnObjectFile,
    LacksArchitecture,  // an object file without a slice of the architecture asked for
    SliceUnreadable,    // a universal file whose slice of that architecture could not be listed
  };

  // The fields of each load-command block that has a "name" field ("cmd", "cmdsize", "name",
  // "time stamp", ...), filed under that name; a later block of the same name replaces an
  // earlier one.
  using LoadCommandBlocks = std::map<std::string, std::vector<std::pair<std::string, std::string>>, std::less<>>;

  // ---- Running the tool and assembling a record ----

  // The display tool: $OBRELLE_OTOOL when set, else /usr/bin/otool when it is an executable,
  // else obrelle-otool beside the running program. That last one is not run: its listings
  // are made in this process by the code the program runs, byte for byte the same.
  static std::string toolPath();
  // Whether the listings are made in this process (obrelle-otool is the tool, and nothing
  // names another), not by a program run for each.
  static bool listsInProcess();

  // How long one run may take before the tool is ended and the inspection fails.
  static std::chrono::milliseconds timeLimit();
  static void setTimeLimit(std::chrono::milliseconds limit);

  // Everything the tool writes to standard output and standard error for these arguments.
  // Raises PlatformException when the tool cannot be started, and IncompleteListing when it
  // runs out of time or writes more than Task::kOutputLimit. Made in-process (see
  // toolPath()), the listing has no time limit, the same size cap, and may be made on
  // several threads at once.
  static std::vector<std::uint8_t> _resultDataForArguments(const std::vector<std::string>& arguments);
  // The same as ASCII text; none when a byte is not ASCII.
  static std::optional<std::string> _resultStringForArguments(const std::vector<std::string>& arguments);
  // The first line of listing that begins with prefix once trimmed, as ASCII text; none when
  // there is no such line or it is not ASCII.
  static std::optional<std::string> _asciiLineWithPrefix(ByteSpan listing, std::string_view prefix);

  static std::optional<LoadCommandBlocks> loadCommandInfoOfObjectFile(const std::string& path);
  // The architectures that the universal headers listing ("-f") of the file names, as
  // architecturesFromFatListing() reads them: none for a thin file.
  static std::vector<std::string> universalArchitecturesOfObjectFile(const std::string& path);
  static std::optional<MachHeader> machoHeaderOfObjectFile(const std::string& path);
  // The Objective-C image info's flags, as listed.
  static std::optional<std::string> objCImageInfoOfObjectFile(const std::string& path);
  // The last line of the "-D" listing, as bytes: the file's own install name.
  static std::optional<std::string> identityOfObjectFile(const std::string& path);

  // Fills record from the listings of the file at path: "-f" for the architectures it
  // holds, then "-l", "-h", "-L", "-o" of the slice of architecture (given to the tool as
  // "-arch NAME" for a universal file; none: the tool's own choice), with its rpaths and
  // build versions (for a universal file also as its listed slice's). Inspected replaces
  // record; any other answer leaves it untouched, except LacksArchitecture, which writes the
  // architectures alone. For SliceUnreadable, why learns what went wrong when it is known (a
  // tool that listed another slice than it was asked for).
  // Where the listings would be our own tool's, made in this process, the record comes from
  // our own reader's records without them, as the listings would give it.
  // alsoRead, when given, is shown the file's bytes as our own reader read them for the
  // listings, while they are still in memory, so that another reader of the file need not
  // read it again; it is not called when the listings are a named tool's, or the file could
  // not be read whole.
  using BytesReader = std::function<void(std::span<const unsigned char> bytes)>;
  static Inspection inspectObjectFile(const std::string& path, const std::optional<std::string>& architecture,
                                      FileRecord& intoRecord, std::string* why = nullptr,
                                      const BytesReader* alsoRead = nullptr);
  // The same from the listings, each made and parsed back even where the reader's records
  // could be read instead: what those must give.
  static Inspection inspectObjectFileListings(const std::string& path, const std::optional<std::string>& architecture,
                                              FileRecord& intoRecord, std::string* why = nullptr);
  // The same for the tool's own choice of slice: false when the file is no object file.
  static bool sharedLibraryInfoOfObjectFile(const std::string& path, FileRecord& intoRecord);
  // A new record for the file at path, or none when it is no object file.
  static std::shared_ptr<FileRecord> sharedLibraryInfoOfObjectFile(const std::string& path);

  // ---- Header and image-info listings ("-h", "-o") ----

  // The header from the first line that begins with "0x" once trimmed, or none when no line
  // does.
  static std::optional<MachHeader> machoHeaderFromString(std::string_view listing);
  // The image info's flags of one trimmed flags line: everything after its first space.
  static std::string objImageInfoFromString(std::string_view flagsLine);
  // The first line of an image-info listing that begins with "flags" once trimmed, parsed;
  // none when there is no such line.
  static std::optional<std::string> objImageInfoFromListing(std::string_view listing);

  // ---- Linked-library listing ("-L") ----

  // Parses the listing into record's libraries and, for a dynamic library, its own id,
  // version and compatibility (and, until the caller sets it, its path). Answers true; raises InternalInconsistency
  // with "otool has changed it's output format" on a library line it cannot read, and AssertionFailure on a Foundation
  // version that is not of three parts.
  static bool sharedLibraryInfoFromData(ByteSpan listing, FileRecord& intoRecord, bool isDylib);

  // ---- Load-command listing ("-l") ----

  // Every load-command block that has a "name" field, filed under that name; none for an
  // empty listing.
  static std::optional<LoadCommandBlocks> loadCommandInfoFromData(ByteSpan listing);
  // The paths of the LC_RPATH commands ("path" lines), in the order of the listing, as
  // bytes and without the "(offset N)" note.
  static std::vector<std::string> rpathsFromData(ByteSpan listing);
  // Every LC_BUILD_VERSION and LC_VERSION_MIN_* block, in the order of the listing.
  static std::vector<BuildVersion> buildVersionsFromData(ByteSpan listing);

  // ---- Architectures ----

  // The architecture names ("x86_64", "arm64", ...) of the slices a universal headers
  // listing ("-f") lists, in its order; none for a thin file's empty listing or an error.
  static std::vector<std::string> architecturesFromFatListing(ByteSpan listing);
  // The processor types of those slices, in the same order.
  static std::vector<CpuType> sliceTypesFromFatListing(ByteSpan listing);
  // A header's processor type; none when a field is missing or no number.
  static std::optional<CpuType> cpuTypeOfHeader(const MachHeader& header);
  // The architecture of a header's cputype and cpusubtype.
  static std::optional<std::string> architectureOfHeader(const MachHeader& header);
  // "x86_64", "arm64", ... for a processor the table names; none for one it does not, which
  // the two above name by its numbers.
  static std::optional<std::string> knownArchitectureName(std::uint32_t cputype, std::uint32_t cpusubtype);
};

}  // namespace obrelle
