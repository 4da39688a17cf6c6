/*
 * Prints the libraries an image links and its own install name, and the version and flags of its
 * Objective-C image info. The first two walk the load commands and pass over a record that cannot
 * be decoded or has no readable name, while the third adds the section's problem to the caller's
 * list.
 */
#include "otool/listing/Listings.h"

#include "otool/macho/LoadCommandKinds.h"
#include "otool/macho/MachOFormat.h"

namespace obrelle::listing {

using namespace obrelle::macho;

namespace {

// The table of kinds decides, so a command that is not in it counts as no library.
bool namesLibrary(std::uint32_t cmd) {
  const LoadCommandKind* kind = findLoadCommandKind(cmd);
  return kind != nullptr && kind->layout == CommandLayout::Dylib;
}

// How the library is linked, after its versions, where it is not a plain load.
const char* linkKindNote(std::uint32_t cmd) {
  switch (cmd) {
    case kLcLoadWeakDylib:
      return ", weak";
    case kLcReexportDylib:
      return ", reexport";
    case kLcLoadUpwardDylib:
      return ", upward";
    case kLcLazyLoadDylib:
      return ", lazy";
    default:
      return "";
  }
}

}  // namespace

// The major part has 16 bits, the others 8 each: 0x04D20A03 prints as 1234.10.3.
void printVersion(std::uint32_t packed, TextBuffer& out) {
  out.dec((packed >> 16) & 0xffff) << '.';
  out.dec((packed >> 8) & 0xff) << '.';
  out.dec(packed & 0xff);
}

std::string commandText(const LoadCommandRecord& record, std::uint32_t offsetInCommand) {
  if (const auto text = record.text(offsetInCommand)) return std::string(*text);
  // No NUL (the reader has reported it): the bytes that the command does hold.
  std::string rest;
  // Keeps the subtraction below from wrapping; an offset at or past the end gives an empty text.
  if (offsetInCommand < record.cmdsize) {
    if (const auto tail = record.bytes.window(offsetInCommand, record.cmdsize - offsetInCommand)) {
      rest.resize(static_cast<std::size_t>(tail->size()));
      tail->copyOut(0, tail->size(), rest.data());
    }
  }
  return rest;
}

void printLinkedLibraries(const Image& image, TextBuffer& out) {
  for (const auto& record : image.commands) {
    if (!namesLibrary(record.cmd)) continue;
    const auto dylib = record.as<DylibCommand>();
    if (!dylib) continue;
    const auto name = record.text(dylib->name);
    if (!name) continue;  // reported by the reader
    out << '\t';
    out.name(*name) << " (compatibility version ";
    printVersion(dylib->compatibility_version, out);
    out << ", current version ";
    printVersion(dylib->current_version, out);
    out << linkKindNote(record.cmd) << ")\n";
  }
}

// The walk goes on after a match, so an image with two such commands prints two lines.
void printInstallName(const Image& image, TextBuffer& out) {
  for (const auto& record : image.commands) {
    if (record.cmd != kLcIdDylib) continue;
    const auto dylib = record.as<DylibCommand>();
    if (!dylib) continue;
    if (const auto name = record.text(dylib->name)) out.name(*name) << '\n';
  }
}

void printImageInfoFlags(std::uint32_t flags, TextBuffer& out) { out.hex(flags); }

void printObjCImageInfo(const Image& image, TextBuffer& out, std::vector<std::string>& problems) {
  const auto section = findObjCImageInfo(image);
  if (!section) return;
  // Returns before the heading, so a section that cannot be read leaves no half-printed block.
  if (!section->info) {
    problems.push_back(section->problem);
    return;
  }
  out << "Contents of (";
  out.name(section->segmentName) << ',';
  out.name(section->sectionName) << ") section\n";
  out << "  version ";
  out.dec(section->info->version) << '\n';
  // Only the number: the reader of this listing takes the whole rest of the line as the flags.
  out << "    flags ";
  printImageInfoFlags(section->info->flags, out);
  out << '\n';
}

}  // namespace obrelle::listing
