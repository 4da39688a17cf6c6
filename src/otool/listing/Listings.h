// The listings, one function each. They only print: every check on the bytes has been made
// by the reader, and what it could not trust is not here to print.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "otool/listing/TextBuffer.h"
#include "otool/macho/MachOReader.h"

namespace obrelle::listing {

// -h: "Mach header", the column headings and the header's eight fields.
void printMachHeader(const macho::Image& image, TextBuffer& out);

// -l: the header as -h prints it, then every load command as a "Load command N" block.
void printLoadCommands(const macho::Image& image, TextBuffer& out);

// -L: a line per library the image names, its own identity first when it is a library.
void printLinkedLibraries(const macho::Image& image, TextBuffer& out);

// -D: the image's own install name, when it has one.
void printInstallName(const macho::Image& image, TextBuffer& out);

// -o: the Objective-C image-info section's version and flags, when there is one. A section
// that cannot be read adds its problem.
void printObjCImageInfo(const macho::Image& image, TextBuffer& out, std::vector<std::string>& problems);

// --symbols: the slice's architecture, its libraries by ordinal, where its imports and
// exports come from and a line per import and export; the reader's problems are added.
void printSymbols(const macho::Image& image, TextBuffer& out, std::vector<std::string>& problems);

// --signature: the slice's architecture, where its code signature lies, the super blob's
// index, each code directory's fields, and which of requirements, entitlements (with their
// keys), DER entitlements and CMS signature it holds; the reader's problems are added. The
// hashes are not checked.
void printCodeSignature(const macho::Image& image, TextBuffer& out, std::vector<std::string>& problems);

// -f: "Fat headers", the magic, the count and an "architecture N" block per slice. Only for
// headers whose layout is sound: the reader's problems are what to say of the others.
void printUniversalHeaders(const macho::UniversalHeaders& headers, TextBuffer& out);

// The fields of the listings, one function each, for the printers and for whatever else must
// give a field's text exactly as a listing does.

// -h: the Mach header's fields, right-aligned in width columns (none for 0).
void printCpuType(std::uint32_t cputype, TextBuffer& out, int width = 0);
void printCpuSubtype(std::uint32_t cpusubtype, TextBuffer& out, int width = 0);  // without its capability bits
void printFileType(std::uint32_t filetype, TextBuffer& out, int width = 0);
void printHeaderFlags(std::uint32_t flags, TextBuffer& out);

// -l: a dylib command's version, X.Y.Z or "n/a" for 0xffffffff.
void printDylibVersion(std::uint32_t packed, TextBuffer& out);
// -l: a dylib command's time stamp, the number and then the time in the local time zone as
// ctime() writes it: "2 Thu Jan  1 00:00:02 1970" ("2 ?" when the zone cannot say).
void printDylibTimeStamp(std::uint32_t timestamp, TextBuffer& out);
// -l: a build version's platform by its name ("macos", "macCatalyst"), or by its number.
void printPlatform(std::uint32_t platform, TextBuffer& out);
// -l: X.Y, then .Z when Z is not 0, as build versions and LC_VERSION_MIN_* commands print them.
void printShortVersion(std::uint32_t packed, TextBuffer& out);
// -l: their SDK version, or "n/a" for 0.
void printSdkVersion(std::uint32_t packed, TextBuffer& out);

// -o: the image info's flags.
void printImageInfoFlags(std::uint32_t flags, TextBuffer& out);

// At most the bytes that printLoadCommands() writes for image, whatever its commands hold,
// and that printUniversalHeaders() writes for headers.
std::uint64_t loadCommandsListingBound(const macho::Image& image);
std::uint64_t universalHeadersListingBound(const macho::UniversalHeaders& headers);

// Pieces shared by the listings.
void printVersion(std::uint32_t packed, TextBuffer& out);  // X.Y.Z from 0xXXXXYYZZ, as -L prints it
// The text of a command's string field at offsetInCommand, which must lie inside the command:
// up to its NUL, or up to the command's end when it has none.
std::string commandText(const macho::LoadCommandRecord& record, std::uint32_t offsetInCommand);
void printSegment(const macho::LoadCommandRecord& record, std::uint32_t filetype, std::uint64_t objectSize,
                  TextBuffer& out);
void printThread(const macho::LoadCommandRecord& record, std::uint32_t cputype, TextBuffer& out);

}  // namespace obrelle::listing
