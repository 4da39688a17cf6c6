#include <ctime>

#include "otool/macho/LoadCommandKinds.h"
#include "otool/macho/MachOFormat.h"
#include "otool/listing/Listings.h"

namespace obrelle::listing {

using namespace obrelle::macho;

namespace {

constexpr const char* kPastEnd = " (past end of file)\n";

// "value" then " (past end of file)" when the end it implies lies beyond the file.
void field(TextBuffer& out, std::string_view label, std::uint64_t value, std::uint64_t end, std::uint64_t objectSize) {
  out << label;
  out.dec(value) << (end > objectSize ? kPastEnd : "\n");
}

void cmdsizeLine(TextBuffer& out, std::string_view label, std::uint32_t cmdsize, bool incorrect) {
  out << label;
  out.dec(cmdsize) << (incorrect ? " Incorrect size\n" : "\n");
}

// The time stamp as ctime() writes it, in the local time zone: "Thu Jan  1 00:00:00 1970\n".
void printTimeStamp(std::uint32_t timestamp, TextBuffer& out) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t t = timestamp;
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr || local.tm_wday < 0 || local.tm_wday > 6 || local.tm_mon < 0 ||
      local.tm_mon > 11) {
    out << "?\n";
    return;
  }
  auto two = [&](int v) {
    out << static_cast<char>('0' + v / 10) << static_cast<char>('0' + v % 10);
  };
  out << kDays[local.tm_wday] << ' ' << kMonths[local.tm_mon];
  out.sdec(local.tm_mday, 3) << ' ';
  two(local.tm_hour), out << ':', two(local.tm_min), out << ':', two(local.tm_sec);
  out << ' ';
  out.sdec(std::int64_t{local.tm_year} + 1900) << '\n';
}

void printStringField(const LoadCommandRecord& record, std::string_view label, std::uint32_t offset,
                      TextBuffer& out) {
  out << label;
  if (offset >= record.cmdsize) {
    out << "?(bad offset ";
    out.dec(offset) << ")\n";
    return;
  }
  out.name(commandText(record, offset)) << " (offset ";
  out.dec(offset) << ")\n";
}

void printDylib(const LoadCommandRecord& record, const DylibCommand& d, TextBuffer& out) {
  out << "          cmd " << loadCommandName(record.cmd) << '\n';
  cmdsizeLine(out, "      cmdsize ", d.cmdsize, false);
  printStringField(record, "         name ", d.name, out);
  out << "   time stamp ";
  out.dec(d.timestamp) << ' ';
  printTimeStamp(d.timestamp, out);
  out << "      current version ";
  if (d.current_version == 0xffffffff) out << "n/a"; else printVersion(d.current_version, out);
  out << "\ncompatibility version ";
  if (d.compatibility_version == 0xffffffff) out << "n/a"; else printVersion(d.compatibility_version, out);
  out << '\n';
}

void printShortVersion(std::uint32_t v, TextBuffer& out) {  // X.Y, then .Z when Z is not 0
  out.dec((v >> 16) & 0xffff) << '.';
  out.dec((v >> 8) & 0xff);
  if ((v & 0xff) != 0) out << '.', out.dec(v & 0xff);
}

const char* platformName(std::uint32_t platform) {
  switch (platform) {
    case 1: return "macos";
    case 2: return "ios";
    case 3: return "tvos";
    case 4: return "watchos";
    case 5: return "bridgeos";
    case 6: return "macCatalyst";
    case 7: return "iossimulator";
    case 8: return "tvossimulator";
    case 9: return "watchossimulator";
    case 10: return "driverkit";
    default: return nullptr;
  }
}

const char* toolName(std::uint32_t tool) {
  switch (tool) {
    case 1: return "clang";
    case 2: return "swift";
    case 3: return "ld";
    default: return nullptr;
  }
}

// A platform or tool value without a name, as the reference writes it: "0x", then at least
// six upper-case digits (0x00000C, 0xABCDEF12). lld and Dart's toolchain write such values.
void printUnnamedValue(std::uint32_t value, TextBuffer& out) {
  out << "0x";
  out.hexUpper(value, 6);
}

void printLinkedit(const LoadCommandRecord& record, const LinkeditDataCommand& ld, std::uint64_t objectSize,
                   TextBuffer& out) {
  out << "      cmd " << loadCommandName(record.cmd) << '\n';
  cmdsizeLine(out, "  cmdsize ", ld.cmdsize, ld.cmdsize != sizeof(LinkeditDataCommand));
  field(out, "  dataoff ", ld.dataoff, ld.dataoff, objectSize);
  field(out, " datasize ", ld.datasize, std::uint64_t{ld.dataoff} + ld.datasize, objectSize);
}

void printSymtab(const SymtabCommand& st, bool is64, std::uint64_t objectSize, TextBuffer& out) {
  out << "     cmd LC_SYMTAB\n";
  cmdsizeLine(out, " cmdsize ", st.cmdsize, st.cmdsize != sizeof(SymtabCommand));
  field(out, "  symoff ", st.symoff, st.symoff, objectSize);
  field(out, "   nsyms ", st.nsyms, std::uint64_t{st.nsyms} * (is64 ? 16 : 12) + st.symoff, objectSize);
  field(out, "  stroff ", st.stroff, st.stroff, objectSize);
  field(out, " strsize ", st.strsize, std::uint64_t{st.stroff} + st.strsize, objectSize);
}

void printDysymtab(const DysymtabCommand& d, std::uint32_t nsyms, bool is64, std::uint64_t objectSize,
                   TextBuffer& out) {
  auto index = [&](std::string_view label, std::uint32_t value) {
    out << label;
    out.dec(value) << (value > nsyms ? " (greater than the number of symbols)\n" : "\n");
  };
  auto count = [&](std::string_view label, std::uint32_t first, std::uint32_t n) {
    out << label;
    out.dec(n) << (std::uint64_t{first} + n > nsyms ? " (past the end of the symbol table)\n" : "\n");
  };
  out << "            cmd LC_DYSYMTAB\n";
  cmdsizeLine(out, "        cmdsize ", d.cmdsize, d.cmdsize != sizeof(DysymtabCommand));
  index("      ilocalsym ", d.ilocalsym);
  count("      nlocalsym ", d.ilocalsym, d.nlocalsym);
  index("     iextdefsym ", d.iextdefsym);
  count("     nextdefsym ", d.iextdefsym, d.nextdefsym);
  index("      iundefsym ", d.iundefsym);
  count("      nundefsym ", d.iundefsym, d.nundefsym);
  field(out, "         tocoff ", d.tocoff, d.tocoff, objectSize);
  field(out, "           ntoc ", d.ntoc, std::uint64_t{d.ntoc} * 8 + d.tocoff, objectSize);
  field(out, "      modtaboff ", d.modtaboff, d.modtaboff, objectSize);
  field(out, "        nmodtab ", d.nmodtab, std::uint64_t{d.nmodtab} * (is64 ? 56 : 52) + d.modtaboff, objectSize);
  field(out, "   extrefsymoff ", d.extrefsymoff, d.extrefsymoff, objectSize);
  field(out, "    nextrefsyms ", d.nextrefsyms, std::uint64_t{d.nextrefsyms} * 4 + d.extrefsymoff, objectSize);
  field(out, " indirectsymoff ", d.indirectsymoff, d.indirectsymoff, objectSize);
  field(out, "  nindirectsyms ", d.nindirectsyms, std::uint64_t{d.nindirectsyms} * 4 + d.indirectsymoff,
        objectSize);
  field(out, "      extreloff ", d.extreloff, d.extreloff, objectSize);
  field(out, "        nextrel ", d.nextrel, std::uint64_t{d.nextrel} * 8 + d.extreloff, objectSize);
  field(out, "      locreloff ", d.locreloff, d.locreloff, objectSize);
  field(out, "        nlocrel ", d.nlocrel, std::uint64_t{d.nlocrel} * 8 + d.locreloff, objectSize);
}

void printDyldInfo(const LoadCommandRecord& record, const DyldInfoCommand& d, std::uint64_t objectSize,
                   TextBuffer& out) {
  out << "            cmd " << loadCommandName(record.cmd) << '\n';
  cmdsizeLine(out, "        cmdsize ", d.cmdsize, d.cmdsize != sizeof(DyldInfoCommand));
  auto pair = [&](std::string_view offLabel, std::uint32_t off, std::string_view sizeLabel, std::uint32_t size) {
    field(out, offLabel, off, off, objectSize);
    field(out, sizeLabel, size, std::uint64_t{off} + size, objectSize);
  };
  pair("     rebase_off ", d.rebase_off, "    rebase_size ", d.rebase_size);
  pair("       bind_off ", d.bind_off, "      bind_size ", d.bind_size);
  pair("  weak_bind_off ", d.weak_bind_off, " weak_bind_size ", d.weak_bind_size);
  pair("  lazy_bind_off ", d.lazy_bind_off, " lazy_bind_size ", d.lazy_bind_size);
  pair("     export_off ", d.export_off, "    export_size ", d.export_size);
}

// LC_ROUTINES and LC_ROUTINES_64 differ only in their field widths.
template <typename Routines>
void printRoutines(const Routines& r, const char* name, int addressDigits, TextBuffer& out) {
  out << "          cmd " << name << '\n';
  cmdsizeLine(out, "      cmdsize ", r.cmdsize, r.cmdsize != sizeof(Routines));
  out << " init_address ";
  out.hex(r.init_address, addressDigits) << "\n  init_module ";
  out.dec(r.init_module) << '\n';
  for (int i = 0; i < 6; ++i) {
    out << "    reserved" << static_cast<char>('1' + i) << ' ';
    out.dec(r.reserved[i]) << '\n';
  }
}

void printLinkerOption(const LoadCommandRecord& record, const LinkerOptionCommand& lo, TextBuffer& out) {
  out << "     cmd LC_LINKER_OPTION\n";
  cmdsizeLine(out, " cmdsize ", lo.cmdsize, false);
  out << "   count ";
  out.dec(lo.count) << '\n';
  std::uint64_t position = sizeof(LinkerOptionCommand);
  std::uint32_t found = 0;
  while (position < record.cmdsize) {
    char c = 0;
    record.bytes.copyOut(position, 1, &c);
    if (c == '\0') {
      ++position;
      continue;
    }
    ++found;
    const std::string text = commandText(record, static_cast<std::uint32_t>(position));
    out << "  string #";
    out.dec(found) << ' ';
    out.name(text) << '\n';
    position += text.size() + 1;
  }
  if (lo.count != found) {
    out << "   count ";
    out.dec(lo.count) << " does not match number of strings ";
    out.dec(found) << '\n';
  }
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
  const std::uint64_t objectSize = image.data.size();
  const std::uint32_t cmd = record.cmd;
  switch (cmd) {
    case kLcSegment:
    case kLcSegment64:
      if (record.cmdsize >= (cmd == kLcSegment64 ? sizeof(SegmentCommand64) : sizeof(SegmentCommand)))
        return printSegment(record, image.header.filetype, objectSize, out);
      break;
    case kLcSymtab:
      if (const auto st = record.as<SymtabCommand>()) return printSymtab(*st, image.is64, objectSize, out);
      break;
    case kLcDysymtab:
      if (const auto d = record.as<DysymtabCommand>()) return printDysymtab(*d, nsyms, image.is64, objectSize, out);
      break;
    case kLcDyldInfo:
    case kLcDyldInfoOnly:
      if (const auto d = record.as<DyldInfoCommand>()) return printDyldInfo(record, *d, objectSize, out);
      break;
    case kLcLoadDylinker:
    case kLcIdDylinker:
    case kLcDyldEnvironment:
      if (const auto d = record.as<StringCommand>()) {
        out << "          cmd " << loadCommandName(cmd) << '\n';
        cmdsizeLine(out, "      cmdsize ", d->cmdsize, false);
        return printStringField(record, "         name ", d->offset, out);
      }
      break;
    case kLcRpath:
      if (const auto d = record.as<StringCommand>()) {
        out << "          cmd LC_RPATH\n";
        cmdsizeLine(out, "      cmdsize ", d->cmdsize, false);
        return printStringField(record, "         path ", d->offset, out);
      }
      break;
    case kLcSubFramework:
    case kLcSubUmbrella:
    case kLcSubLibrary:
    case kLcSubClient:
      if (const auto d = record.as<StringCommand>()) {
        out << "          cmd " << loadCommandName(cmd) << '\n';
        cmdsizeLine(out, "      cmdsize ", d->cmdsize, false);
        const char* label = cmd == kLcSubFramework  ? "     umbrella "
                            : cmd == kLcSubUmbrella ? " sub_umbrella "
                            : cmd == kLcSubLibrary  ? "  sub_library "
                                                    : "       client ";
        return printStringField(record, label, d->offset, out);
      }
      break;
    case kLcUuid:
      if (const auto u = record.as<UuidCommand>()) {
        out << "     cmd LC_UUID\n";
        cmdsizeLine(out, " cmdsize ", u->cmdsize, u->cmdsize != sizeof(UuidCommand));
        out << "    uuid ";
        for (int i = 0; i < 16; ++i) {
          out.hexUpper(u->uuid[i], 2);
          if (i == 3 || i == 5 || i == 7 || i == 9) out << '-';
        }
        out << '\n';
        return;
      }
      break;
    case kLcVersionMinMacOSX:
    case kLcVersionMinIPhoneOS:
    case kLcVersionMinTvOS:
    case kLcVersionMinWatchOS:
      if (const auto v = record.as<VersionMinCommand>()) {
        out << "      cmd " << loadCommandName(cmd) << '\n';
        cmdsizeLine(out, "  cmdsize ", v->cmdsize, v->cmdsize != sizeof(VersionMinCommand));
        out << "  version ";
        printShortVersion(v->version, out);
        out << '\n';
        if (v->sdk == 0) {
          out << "      sdk n/a\n";
        } else {
          out << "      sdk ";
          printShortVersion(v->sdk, out);
          out << '\n';
        }
        return;
      }
      break;
    case kLcBuildVersion:
      if (const auto b = record.as<BuildVersionCommand>()) {
        out << "       cmd LC_BUILD_VERSION\n";
        cmdsizeLine(out, "   cmdsize ", b->cmdsize,
                    record.cmdsize != sizeof(BuildVersionCommand) + std::uint64_t{b->ntools} * 8);
        out << "  platform ";
        if (const char* name = platformName(b->platform)) out << name; else printUnnamedValue(b->platform, out);
        out << "\n       sdk ";
        if (b->sdk == 0) out << "n/a"; else printShortVersion(b->sdk, out);
        out << "\n     minos ";
        printShortVersion(b->minos, out);
        out << "\n    ntools ";
        out.dec(b->ntools) << '\n';
        for (std::uint64_t i = 0; i < b->ntools; ++i) {
          const auto tool = record.bytes.read<BuildToolVersion>(sizeof(BuildVersionCommand) + i * 8);
          if (!tool) break;
          out << "      tool ";
          if (const char* name = toolName(tool->tool)) out << name; else printUnnamedValue(tool->tool, out);
          out << "\n   version ";
          printShortVersion(tool->version, out);
          out << '\n';
        }
        return;
      }
      break;
    case kLcNote:
      if (const auto n = record.as<NoteCommand>()) {
        out << "       cmd LC_NOTE\n";
        cmdsizeLine(out, "   cmdsize ", n->cmdsize, n->cmdsize != sizeof(NoteCommand));
        out << "data_owner ";
        out.name(fixedName(n->data_owner)) << '\n';
        out << "    offset ";
        out.dec(n->offset) << "\n      size ";
        out.dec(n->size) << '\n';
        return;
      }
      break;
    case kLcSourceVersion:
      if (const auto s = record.as<SourceVersionCommand>()) {
        out << "      cmd LC_SOURCE_VERSION\n";
        cmdsizeLine(out, "  cmdsize ", s->cmdsize, s->cmdsize != sizeof(SourceVersionCommand));
        const std::uint64_t a = (s->version >> 40) & 0xffffff, b = (s->version >> 30) & 0x3ff,
                            c = (s->version >> 20) & 0x3ff, d = (s->version >> 10) & 0x3ff, e = s->version & 0x3ff;
        out << "  version ";
        out.dec(a) << '.';
        out.dec(b);
        if (e != 0) out << '.', out.dec(c) << '.', out.dec(d) << '.', out.dec(e);
        else if (d != 0) out << '.', out.dec(c) << '.', out.dec(d);
        else if (c != 0) out << '.', out.dec(c);
        out << '\n';
        return;
      }
      break;
    case kLcMain:
      if (const auto e = record.as<EntryPointCommand>()) {
        out << "       cmd LC_MAIN\n";
        cmdsizeLine(out, "   cmdsize ", e->cmdsize, e->cmdsize != sizeof(EntryPointCommand));
        out << "  entryoff ";
        out.dec(e->entryoff) << "\n stacksize ";
        out.dec(e->stacksize) << '\n';
        return;
      }
      break;
    case kLcEncryptionInfo:
    case kLcEncryptionInfo64:
      if (const auto e = record.as<EncryptionInfoCommand>()) {
        const bool wide = cmd == kLcEncryptionInfo64;
        out << "          cmd " << loadCommandName(cmd) << '\n';
        cmdsizeLine(out, "      cmdsize ", e->cmdsize,
                    e->cmdsize != (wide ? sizeof(EncryptionInfoCommand64) : sizeof(EncryptionInfoCommand)));
        field(out, "     cryptoff ", e->cryptoff, e->cryptoff, objectSize);
        field(out, "    cryptsize ", e->cryptsize, e->cryptsize, objectSize);
        out << "      cryptid ";
        out.dec(e->cryptid) << '\n';
        if (wide) {
          out << "          pad ";
          out.dec(record.as<EncryptionInfoCommand64>()->pad) << '\n';
        }
        return;
      }
      break;
    case kLcLinkerOption:
      if (const auto lo = record.as<LinkerOptionCommand>()) return printLinkerOption(record, *lo, out);
      break;
    case kLcRoutines:
      if (const auto r = record.as<RoutinesCommand>()) return printRoutines(*r, "LC_ROUTINES", 8, out);
      break;
    case kLcRoutines64:
      if (const auto r = record.as<RoutinesCommand64>()) return printRoutines(*r, "LC_ROUTINES_64", 16, out);
      break;
    case kLcThread:
    case kLcUnixThread: return printThread(record, image.header.cputype, out);
    case kLcLoadDylib:
    case kLcIdDylib:
    case kLcLoadWeakDylib:
    case kLcReexportDylib:
    case kLcLazyLoadDylib:
    case kLcLoadUpwardDylib:
      if (const auto d = record.as<DylibCommand>()) return printDylib(record, *d, out);
      break;
    case kLcCodeSignature:
    case kLcSegmentSplitInfo:
    case kLcFunctionStarts:
    case kLcDataInCode:
    case kLcDylibCodeSignDrs:
    case kLcLinkerOptimizationHint:
    case kLcDyldExportsTrie:
    case kLcDyldChainedFixups:
      if (const auto ld = record.as<LinkeditDataCommand>()) return printLinkedit(record, *ld, objectSize, out);
      break;
    default: return printBare(record, false, out);
  }
  printBare(record, true, out);
}

}  // namespace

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
