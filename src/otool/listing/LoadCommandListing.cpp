#include <ctime>

#include "otool/listing/Listings.h"
#include "otool/macho/LoadCommandKinds.h"
#include "otool/macho/MachOFormat.h"

namespace obrelle::listing {

using namespace obrelle::macho;

namespace {

constexpr const char* kPastEnd = " (past end of file)\n";

// "value" then " (past end of file)" when the end it implies lies beyond the file.
void field(TextBuffer& out, std::string_view label, std::uint64_t value, std::uint64_t end, std::uint64_t objectSize) {
  out << label;
  out.dec(value) << (end > objectSize ? kPastEnd : "\n");
}

// The label right-aligned as in the dylib and string-command blocks, then the text and its offset.
void printStringField(const LoadCommandRecord& record, std::string_view label, std::uint32_t offset, TextBuffer& out) {
  out.right(label, 13) << ' ';
  if (offset >= record.cmdsize) {
    out << "?(bad offset ";
    out.dec(offset) << ")\n";
    return;
  }
  out.name(commandText(record, offset)) << " (offset ";
  out.dec(offset) << ")\n";
}

const char* platformName(std::uint32_t platform) {
  switch (platform) {
    case 1:
      return "macos";
    case 2:
      return "ios";
    case 3:
      return "tvos";
    case 4:
      return "watchos";
    case 5:
      return "bridgeos";
    case 6:
      return "macCatalyst";
    case 7:
      return "iossimulator";
    case 8:
      return "tvossimulator";
    case 9:
      return "watchossimulator";
    case 10:
      return "driverkit";
    default:
      return nullptr;
  }
}

const char* toolName(std::uint32_t tool) {
  switch (tool) {
    case 1:
      return "clang";
    case 2:
      return "swift";
    case 3:
      return "ld";
    default:
      return nullptr;
  }
}

// A platform or tool value without a name, as the reference writes it: "0x", then at least
// six upper-case digits (0x00000C, 0xABCDEF12). lld and Dart's toolchain write such values.
void printUnnamedValue(std::uint32_t value, TextBuffer& out) {
  out << "0x";
  out.hexUpper(value, 6);
}

// What a printer may need besides its own record.
struct Listed {
  const Image& image;
  const LoadCommandRecord& record;
  const LoadCommandKind& kind;
  std::uint32_t nsyms;  // the symbol count that LC_DYSYMTAB's indexes are checked against

  std::uint64_t objectSize() const { return image.data.size(); }
};

// A printer answers false, having printed nothing, when cmdsize cannot hold its record.
using CommandPrinter = bool (*)(const Listed& c, TextBuffer& out);

// The "cmd" and "cmdsize" lines, their labels right-aligned in the block's label column.
void printHead(TextBuffer& out, int column, std::string_view name, std::uint32_t cmdsize, bool incorrect) {
  out.right("cmd", column) << ' ' << name << '\n';
  out.right("cmdsize", column) << ' ';
  out.dec(cmdsize) << (incorrect ? " Incorrect size\n" : "\n");
}

bool printSegmentCommand(const Listed& c, TextBuffer& out) {
  if (c.record.cmdsize < c.kind.minimumSize) return false;
  printSegment(c.record, c.image.header.filetype, c.objectSize(), out);
  return true;
}

bool printSymtab(const Listed& c, TextBuffer& out) {
  const auto st = c.record.as<SymtabCommand>();
  if (!st) return false;
  const std::uint64_t objectSize = c.objectSize();
  printHead(out, 8, c.kind.name, st->cmdsize, st->cmdsize != sizeof(SymtabCommand));
  field(out, "  symoff ", st->symoff, st->symoff, objectSize);
  field(out, "   nsyms ", st->nsyms, std::uint64_t{st->nsyms} * (c.image.is64 ? 16 : 12) + st->symoff, objectSize);
  field(out, "  stroff ", st->stroff, st->stroff, objectSize);
  field(out, " strsize ", st->strsize, std::uint64_t{st->stroff} + st->strsize, objectSize);
  return true;
}

bool printDysymtab(const Listed& c, TextBuffer& out) {
  const auto d = c.record.as<DysymtabCommand>();
  if (!d) return false;
  const std::uint64_t objectSize = c.objectSize();
  auto index = [&](std::string_view label, std::uint32_t value) {
    out << label;
    out.dec(value) << (value > c.nsyms ? " (greater than the number of symbols)\n" : "\n");
  };
  auto count = [&](std::string_view label, std::uint32_t first, std::uint32_t n) {
    out << label;
    out.dec(n) << (std::uint64_t{first} + n > c.nsyms ? " (past the end of the symbol table)\n" : "\n");
  };
  printHead(out, 15, c.kind.name, d->cmdsize, d->cmdsize != sizeof(DysymtabCommand));
  index("      ilocalsym ", d->ilocalsym);
  count("      nlocalsym ", d->ilocalsym, d->nlocalsym);
  index("     iextdefsym ", d->iextdefsym);
  count("     nextdefsym ", d->iextdefsym, d->nextdefsym);
  index("      iundefsym ", d->iundefsym);
  count("      nundefsym ", d->iundefsym, d->nundefsym);
  field(out, "         tocoff ", d->tocoff, d->tocoff, objectSize);
  field(out, "           ntoc ", d->ntoc, std::uint64_t{d->ntoc} * 8 + d->tocoff, objectSize);
  field(out, "      modtaboff ", d->modtaboff, d->modtaboff, objectSize);
  field(out, "        nmodtab ", d->nmodtab, std::uint64_t{d->nmodtab} * (c.image.is64 ? 56 : 52) + d->modtaboff,
        objectSize);
  field(out, "   extrefsymoff ", d->extrefsymoff, d->extrefsymoff, objectSize);
  field(out, "    nextrefsyms ", d->nextrefsyms, std::uint64_t{d->nextrefsyms} * 4 + d->extrefsymoff, objectSize);
  field(out, " indirectsymoff ", d->indirectsymoff, d->indirectsymoff, objectSize);
  field(out, "  nindirectsyms ", d->nindirectsyms, std::uint64_t{d->nindirectsyms} * 4 + d->indirectsymoff, objectSize);
  field(out, "      extreloff ", d->extreloff, d->extreloff, objectSize);
  field(out, "        nextrel ", d->nextrel, std::uint64_t{d->nextrel} * 8 + d->extreloff, objectSize);
  field(out, "      locreloff ", d->locreloff, d->locreloff, objectSize);
  field(out, "        nlocrel ", d->nlocrel, std::uint64_t{d->nlocrel} * 8 + d->locreloff, objectSize);
  return true;
}

bool printThreadCommand(const Listed& c, TextBuffer& out) {
  printThread(c.record, c.image.header.cputype, out);
  return true;
}

bool printDyldInfo(const Listed& c, TextBuffer& out) {
  const auto d = c.record.as<DyldInfoCommand>();
  if (!d) return false;
  printHead(out, 15, c.kind.name, d->cmdsize, d->cmdsize != sizeof(DyldInfoCommand));
  auto pair = [&](std::string_view offLabel, std::uint32_t off, std::string_view sizeLabel, std::uint32_t size) {
    field(out, offLabel, off, off, c.objectSize());
    field(out, sizeLabel, size, std::uint64_t{off} + size, c.objectSize());
  };
  pair("     rebase_off ", d->rebase_off, "    rebase_size ", d->rebase_size);
  pair("       bind_off ", d->bind_off, "      bind_size ", d->bind_size);
  pair("  weak_bind_off ", d->weak_bind_off, " weak_bind_size ", d->weak_bind_size);
  pair("  lazy_bind_off ", d->lazy_bind_off, " lazy_bind_size ", d->lazy_bind_size);
  pair("     export_off ", d->export_off, "    export_size ", d->export_size);
  return true;
}

bool printDylib(const Listed& c, TextBuffer& out) {
  const auto d = c.record.as<DylibCommand>();
  if (!d) return false;
  printHead(out, 13, c.kind.name, d->cmdsize, false);
  printStringField(c.record, c.kind.stringField, d->name, out);
  out << "   time stamp ";
  printDylibTimeStamp(d->timestamp, out);
  out << "\n      current version ";
  printDylibVersion(d->current_version, out);
  out << "\ncompatibility version ";
  printDylibVersion(d->compatibility_version, out);
  out << '\n';
  return true;
}

// LC_LOAD_DYLINKER, LC_RPATH, LC_SUB_* and the like: the string under the table's label.
bool printStringCommand(const Listed& c, TextBuffer& out) {
  const auto d = c.record.as<StringCommand>();
  if (!d) return false;
  printHead(out, 13, c.kind.name, d->cmdsize, false);
  printStringField(c.record, c.kind.stringField, d->offset, out);
  return true;
}

// LC_ROUTINES and LC_ROUTINES_64 differ only in their field widths.
template <typename Routines, int addressDigits>
bool printRoutines(const Listed& c, TextBuffer& out) {
  const auto r = c.record.as<Routines>();
  if (!r) return false;
  printHead(out, 13, c.kind.name, r->cmdsize, r->cmdsize != sizeof(Routines));
  out << " init_address ";
  out.hex(r->init_address, addressDigits) << "\n  init_module ";
  out.dec(r->init_module) << '\n';
  for (int i = 0; i < 6; ++i) {
    out << "    reserved" << static_cast<char>('1' + i) << ' ';
    out.dec(r->reserved[i]) << '\n';
  }
  return true;
}

bool printUuid(const Listed& c, TextBuffer& out) {
  const auto u = c.record.as<UuidCommand>();
  if (!u) return false;
  printHead(out, 8, c.kind.name, u->cmdsize, u->cmdsize != sizeof(UuidCommand));
  out << "    uuid ";
  for (int i = 0; i < 16; ++i) {
    out.hexUpper(u->uuid[i], 2);
    if (i == 3 || i == 5 || i == 7 || i == 9) out << '-';
  }
  out << '\n';
  return true;
}

bool printLinkedit(const Listed& c, TextBuffer& out) {
  const auto ld = c.record.as<LinkeditDataCommand>();
  if (!ld) return false;
  printHead(out, 9, c.kind.name, ld->cmdsize, ld->cmdsize != sizeof(LinkeditDataCommand));
  field(out, "  dataoff ", ld->dataoff, ld->dataoff, c.objectSize());
  field(out, " datasize ", ld->datasize, std::uint64_t{ld->dataoff} + ld->datasize, c.objectSize());
  return true;
}

// LC_ENCRYPTION_INFO and LC_ENCRYPTION_INFO_64: the 64-bit one adds its pad word.
bool printEncryptionInfo(const Listed& c, TextBuffer& out) {
  const auto e = c.record.as<EncryptionInfoCommand>();
  if (!e) return false;
  const bool wide = c.kind.layout == CommandLayout::EncryptionInfo64;
  printHead(out, 13, c.kind.name, e->cmdsize,
            e->cmdsize != (wide ? sizeof(EncryptionInfoCommand64) : sizeof(EncryptionInfoCommand)));
  field(out, "     cryptoff ", e->cryptoff, e->cryptoff, c.objectSize());
  field(out, "    cryptsize ", e->cryptsize, e->cryptsize, c.objectSize());
  out << "      cryptid ";
  out.dec(e->cryptid) << '\n';
  // A 64-bit command too short for its pad word lists what it has; the fault is named apart.
  if (const auto wideRecord = wide ? c.record.as<EncryptionInfoCommand64>() : std::nullopt) {
    out << "          pad ";
    out.dec(wideRecord->pad) << '\n';
  }
  return true;
}

bool printVersionMin(const Listed& c, TextBuffer& out) {
  const auto v = c.record.as<VersionMinCommand>();
  if (!v) return false;
  printHead(out, 9, c.kind.name, v->cmdsize, v->cmdsize != sizeof(VersionMinCommand));
  out << "  version ";
  printShortVersion(v->version, out);
  out << "\n      sdk ";
  printSdkVersion(v->sdk, out);
  out << '\n';
  return true;
}

// A.B.C.D.E packed 24.10.10.10.10; trailing zero parts after B are left out.
bool printSourceVersion(const Listed& listed, TextBuffer& out) {
  const auto s = listed.record.as<SourceVersionCommand>();
  if (!s) return false;
  printHead(out, 9, listed.kind.name, s->cmdsize, s->cmdsize != sizeof(SourceVersionCommand));
  const std::uint64_t a = (s->version >> 40) & 0xffffff, b = (s->version >> 30) & 0x3ff, c = (s->version >> 20) & 0x3ff,
                      d = (s->version >> 10) & 0x3ff, e = s->version & 0x3ff;
  out << "  version ";
  out.dec(a) << '.';
  out.dec(b);
  if (e != 0)
    out << '.', out.dec(c) << '.', out.dec(d) << '.', out.dec(e);
  else if (d != 0)
    out << '.', out.dec(c) << '.', out.dec(d);
  else if (c != 0)
    out << '.', out.dec(c);
  out << '\n';
  return true;
}

bool printEntryPoint(const Listed& c, TextBuffer& out) {
  const auto e = c.record.as<EntryPointCommand>();
  if (!e) return false;
  printHead(out, 10, c.kind.name, e->cmdsize, e->cmdsize != sizeof(EntryPointCommand));
  out << "  entryoff ";
  out.dec(e->entryoff) << "\n stacksize ";
  out.dec(e->stacksize) << '\n';
  return true;
}

bool printLinkerOption(const Listed& c, TextBuffer& out) {
  const auto lo = c.record.as<LinkerOptionCommand>();
  if (!lo) return false;
  printHead(out, 8, c.kind.name, lo->cmdsize, false);
  out << "   count ";
  out.dec(lo->count) << '\n';
  std::uint64_t position = sizeof(LinkerOptionCommand);
  std::uint32_t found = 0;
  while (position < c.record.cmdsize) {
    char ch = 0;
    c.record.bytes.copyOut(position, 1, &ch);
    if (ch == '\0') {
      ++position;
      continue;
    }
    ++found;
    const std::string text = commandText(c.record, static_cast<std::uint32_t>(position));
    out << "  string #";
    out.dec(found) << ' ';
    out.name(text) << '\n';
    position += text.size() + 1;
  }
  if (lo->count != found) {
    out << "   count ";
    out.dec(lo->count) << " does not match number of strings ";
    out.dec(found) << '\n';
  }
  return true;
}

bool printNote(const Listed& c, TextBuffer& out) {
  const auto n = c.record.as<NoteCommand>();
  if (!n) return false;
  printHead(out, 10, c.kind.name, n->cmdsize, n->cmdsize != sizeof(NoteCommand));
  out << "data_owner ";
  out.name(fixedName(n->data_owner)) << '\n';
  out << "    offset ";
  out.dec(n->offset) << "\n      size ";
  out.dec(n->size) << '\n';
  return true;
}

bool printBuildVersion(const Listed& c, TextBuffer& out) {
  const auto b = c.record.as<BuildVersionCommand>();
  if (!b) return false;
  printHead(out, 10, c.kind.name, b->cmdsize,
            c.record.cmdsize != sizeof(BuildVersionCommand) + std::uint64_t{b->ntools} * 8);
  out << "  platform ";
  printPlatform(b->platform, out);
  out << "\n       sdk ";
  printSdkVersion(b->sdk, out);
  out << "\n     minos ";
  printShortVersion(b->minos, out);
  out << "\n    ntools ";
  out.dec(b->ntools) << '\n';
  for (std::uint64_t i = 0; i < b->ntools; ++i) {
    const auto tool = c.record.bytes.read<BuildToolVersion>(sizeof(BuildVersionCommand) + i * 8);
    if (!tool) break;
    out << "      tool ";
    if (const char* name = toolName(tool->tool))
      out << name;
    else
      printUnnamedValue(tool->tool, out);
    out << "\n   version ";
    printShortVersion(tool->version, out);
    out << '\n';
  }
  return true;
}

// The printer of each record; nothing for the kinds known by name only.
CommandPrinter printerFor(CommandLayout layout) {
  switch (layout) {
    case CommandLayout::Raw:
      return nullptr;
    case CommandLayout::Segment:
    case CommandLayout::Segment64:
      return printSegmentCommand;
    case CommandLayout::Symtab:
      return printSymtab;
    case CommandLayout::Dysymtab:
      return printDysymtab;
    case CommandLayout::Thread:
      return printThreadCommand;
    case CommandLayout::DyldInfo:
      return printDyldInfo;
    case CommandLayout::Dylib:
      return printDylib;
    case CommandLayout::String:
      return printStringCommand;
    case CommandLayout::Routines:
      return printRoutines<RoutinesCommand, 8>;
    case CommandLayout::Routines64:
      return printRoutines<RoutinesCommand64, 16>;
    case CommandLayout::Uuid:
      return printUuid;
    case CommandLayout::LinkeditData:
      return printLinkedit;
    case CommandLayout::EncryptionInfo:
    case CommandLayout::EncryptionInfo64:
      return printEncryptionInfo;
    case CommandLayout::VersionMin:
      return printVersionMin;
    case CommandLayout::SourceVersion:
      return printSourceVersion;
    case CommandLayout::EntryPoint:
      return printEntryPoint;
    case CommandLayout::LinkerOption:
      return printLinkerOption;
    case CommandLayout::Note:
      return printNote;
    case CommandLayout::BuildVersion:
      return printBuildVersion;
  }
  return nullptr;
}

// A command of a kind this listing does not decode, or of a known kind whose cmdsize cannot
// hold its fields: its kind and size only.
void printBare(const LoadCommandRecord& record, bool known, TextBuffer& out) {
  out << "      cmd ";
  if (known) {
    out << loadCommandName(record.cmd);
  } else {
    out << "?(";
    out.hex(record.cmd, 8) << ')';
  }
  out << "\n  cmdsize ";
  out.dec(record.cmdsize) << '\n';
}

void printCommand(const Image& image, const LoadCommandRecord& record, std::uint32_t nsyms, TextBuffer& out) {
  const LoadCommandKind* kind = findLoadCommandKind(record.cmd);
  const CommandPrinter print = kind ? printerFor(kind->layout) : nullptr;
  if (print == nullptr) return printBare(record, false, out);
  if (!print(Listed{image, record, *kind, nsyms}, out)) printBare(record, true, out);
}

// Each command's "Load command N" line and its lines of fields, at most 32 bytes for each
// of its bytes: a dysymtab's notes come to 13, a linker option's strings of one letter to 12.
// A thread's last register state, listed in full however few of its bytes remain, may add
// about a kilobyte more.
constexpr std::uint64_t kListedBytesPerCommand = 512;
constexpr std::uint64_t kListedBytesPerCommandByte = 32;
constexpr std::uint64_t kListedBytesPerThread = 4096;
constexpr std::uint64_t kListedHeaderBytes = 512;

// The time stamp as ctime() writes it, in the local time zone: "Thu Jan  1 00:00:00 1970".
void printLocalTime(std::uint32_t timestamp, TextBuffer& out) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t t = timestamp;
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr || local.tm_wday < 0 || local.tm_wday > 6 || local.tm_mon < 0 ||
      local.tm_mon > 11) {
    out << '?';
    return;
  }
  auto two = [&](int v) { out << static_cast<char>('0' + v / 10) << static_cast<char>('0' + v % 10); };
  out << kDays[local.tm_wday] << ' ' << kMonths[local.tm_mon];
  out.sdec(local.tm_mday, 3) << ' ';
  two(local.tm_hour), out << ':', two(local.tm_min), out << ':', two(local.tm_sec);
  out << ' ';
  out.sdec(std::int64_t{local.tm_year} + 1900);
}

}  // namespace

void printDylibVersion(std::uint32_t packed, TextBuffer& out) {
  if (packed == 0xffffffff)
    out << "n/a";
  else
    printVersion(packed, out);
}

void printDylibTimeStamp(std::uint32_t timestamp, TextBuffer& out) {
  out.dec(timestamp) << ' ';
  printLocalTime(timestamp, out);
}

void printPlatform(std::uint32_t platform, TextBuffer& out) {
  if (const char* name = platformName(platform))
    out << name;
  else
    printUnnamedValue(platform, out);
}

void printShortVersion(std::uint32_t packed, TextBuffer& out) {
  out.dec((packed >> 16) & 0xffff) << '.';
  out.dec((packed >> 8) & 0xff);
  if ((packed & 0xff) != 0) out << '.', out.dec(packed & 0xff);
}

void printSdkVersion(std::uint32_t packed, TextBuffer& out) {
  if (packed == 0)
    out << "n/a";
  else
    printShortVersion(packed, out);
}

std::uint64_t loadCommandsListingBound(const Image& image) {
  std::uint64_t bound = kListedHeaderBytes;
  for (const auto& record : image.commands) {
    bound += kListedBytesPerCommand + kListedBytesPerCommandByte * record.cmdsize;
    if (record.cmd == kLcThread || record.cmd == kLcUnixThread) bound += kListedBytesPerThread;
  }
  return bound;
}

void printLoadCommands(const Image& image, TextBuffer& out) {
  printMachHeader(image, out);
  std::uint32_t nsyms = 0;  // the symbol count that LC_DYSYMTAB's indexes are checked against
  for (const auto& record : image.commands)
    if (record.cmd == kLcSymtab)
      if (const auto st = record.as<SymtabCommand>()) {
        nsyms = st->nsyms;
        break;
      }
  for (const auto& record : image.commands) {
    out << "Load command ";
    out.dec(record.index) << '\n';
    printCommand(image, record, nsyms, out);
  }
}

}  // namespace obrelle::listing
