#include "otool/macho/MachOReader.h"

#include <algorithm>
#include <cstring>

#include "otool/macho/Architecture.h"
#include "otool/macho/LoadCommandKinds.h"

namespace obrelle::macho {

namespace {

std::string number(std::uint64_t value) { return std::to_string(value); }

std::string place(std::uint32_t index, std::uint32_t cmd) {
  return "load command " + number(index) + " (" + describeLoadCommand(cmd) + ")";
}

void checkString(const LoadCommandRecord& record, const char* label, std::uint32_t offset,
                 std::vector<std::string>& problems) {
  if (offset >= record.cmdsize) {
    problems.push_back(place(record.index, record.cmd) + ": " + label + " offset " + number(offset) +
                       " lies outside the command (cmdsize " + number(record.cmdsize) + ")");
  } else if (!record.text(offset)) {
    problems.push_back(place(record.index, record.cmd) + ": " + label + " at offset " + number(offset) +
                       " has no terminating NUL inside the command");
  }
}

// Checks what a command's own fields say about its bytes; the command stays in the listing.
void checkCommand(const LoadCommandRecord& record, std::vector<std::string>& problems) {
  const LoadCommandKind* kind = findLoadCommandKind(record.cmd);
  if (kind == nullptr) return;
  if (record.cmdsize < kind->minimumSize) {
    problems.push_back(place(record.index, record.cmd) + ": cmdsize " + number(record.cmdsize) +
                       " is too small for the command (it needs " + number(kind->minimumSize) + ")");
    return;
  }
  switch (kind->layout) {
    case CommandLayout::Segment:
    case CommandLayout::Segment64: {
      const bool wide = kind->layout == CommandLayout::Segment64;
      const std::uint32_t nsects = wide ? record.as<SegmentCommand64>()->nsects : record.as<SegmentCommand>()->nsects;
      const std::uint64_t needed = (wide ? sizeof(SegmentCommand64) : sizeof(SegmentCommand)) +
                                   std::uint64_t{nsects} * (wide ? sizeof(Section64) : sizeof(Section));
      if (needed > record.cmdsize)
        problems.push_back(place(record.index, record.cmd) + ": nsects " + number(nsects) + " needs " + number(needed) +
                           " bytes, more than cmdsize " + number(record.cmdsize));
      break;
    }
    case CommandLayout::Dylib:
      checkString(record, kind->stringField, record.as<DylibCommand>()->name, problems);
      break;
    case CommandLayout::String:
      checkString(record, kind->stringField, record.as<StringCommand>()->offset, problems);
      break;
    case CommandLayout::BuildVersion: {
      const std::uint32_t ntools = record.as<BuildVersionCommand>()->ntools;
      const std::uint64_t needed = sizeof(BuildVersionCommand) + std::uint64_t{ntools} * sizeof(BuildToolVersion);
      if (needed > record.cmdsize)
        problems.push_back(place(record.index, record.cmd) + ": ntools " + number(ntools) + " needs " + number(needed) +
                           " bytes, more than cmdsize " + number(record.cmdsize));
      break;
    }
    default:
      break;
  }
}

// Reads the header and the load commands of a thin image.
ReadResult readThin(ByteView data, bool is64) {
  ReadResult result;
  const std::uint64_t headerSize = is64 ? kMachHeaderSize64 : kMachHeaderSize32;
  const auto header = data.read<MachHeader>(0);
  if (!header || data.size() < headerSize) {
    result.error =
        "truncated Mach-O header (" + number(data.size()) + " bytes, the header needs " + number(headerSize) + ")";
    return result;
  }
  Image image;
  image.data = data;
  image.is64 = is64;
  image.header = *header;

  const std::uint64_t commandsEnd = headerSize + std::uint64_t{header->sizeofcmds};
  std::uint64_t limit = commandsEnd;
  if (commandsEnd > data.size()) {
    image.problems.push_back("mach header: sizeofcmds " + number(header->sizeofcmds) +
                             " runs past the end of the file (" + number(data.size()) + " bytes)");
    limit = data.size();
  }
  // Every command takes at least 8 bytes, so the walk ends within sizeofcmds / 8 steps
  // whatever ncmds claims.
  image.commands.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(header->ncmds, (limit - headerSize) / 8)));
  std::uint64_t offset = headerSize;
  for (std::uint32_t index = 0; index < header->ncmds; ++index) {
    const auto command = data.read<LoadCommand>(offset);
    if (!command || offset + sizeof(LoadCommand) > limit) {
      image.problems.push_back("load command " + number(index) + ": ncmds " + number(header->ncmds) +
                               " promises more load commands than sizeofcmds " + number(header->sizeofcmds) + " holds");
      break;
    }
    if (command->cmdsize < sizeof(LoadCommand)) {
      image.problems.push_back(place(index, command->cmd) + ": cmdsize " + number(command->cmdsize) +
                               " is smaller than 8");
      break;
    }
    if (offset + command->cmdsize > limit) {
      image.problems.push_back(place(index, command->cmd) + ": cmdsize " + number(command->cmdsize) +
                               " runs past the end of the load commands");
      break;
    }
    LoadCommandRecord record;
    record.index = index;
    record.cmd = command->cmd;
    record.cmdsize = command->cmdsize;
    record.offset = offset;
    record.bytes = *data.window(offset, command->cmdsize);
    checkCommand(record, image.problems);
    image.commands.push_back(record);
    offset += command->cmdsize;
  }
  result.image = std::move(image);
  return result;
}

struct Slice {
  std::uint32_t cputype = 0;
  std::uint32_t cpusubtype = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

enum class Kind { NotMachO, Thin32, Thin64, Fat32, Fat64 };

// The magic decides the kind and the byte order; nothing else is read.
Kind kindOf(ByteView raw, bool& swapped) {
  const auto magic = raw.withByteOrder(false).read<std::uint32_t>(0);
  swapped = false;
  if (!magic) return Kind::NotMachO;
  switch (*magic) {
    case kMagic32:
      return Kind::Thin32;
    case kMagic64:
      return Kind::Thin64;
    case kCigam32:
      swapped = true;
      return Kind::Thin32;
    case kCigam64:
      swapped = true;
      return Kind::Thin64;
    case kFatMagic:
      return Kind::Fat32;
    case kFatMagic64:
      return Kind::Fat64;
    case kFatCigam:
      swapped = true;
      return Kind::Fat32;
    case kFatCigam64:
      swapped = true;
      return Kind::Fat64;
    default:
      return Kind::NotMachO;
  }
}

ReadResult readUniversal(ByteView file, bool wide, std::string_view archName) {
  ReadResult result;
  const auto header = file.read<FatHeader>(0);
  if (!header) {
    result.error = "truncated universal header";
    return result;
  }
  const std::uint32_t count = header->nfat_arch;
  const std::uint64_t entrySize = wide ? sizeof(FatArch64) : sizeof(FatArch);
  if (count == 0) {
    result.error = "universal file without architectures (nfat_arch 0)";
    return result;
  }
  if (!file.contains(sizeof(FatHeader), std::uint64_t{count} * entrySize)) {
    result.error = "universal header: nfat_arch " + number(count) + " runs past the end of the file (" +
                   number(file.size()) + " bytes)";
    return result;
  }
  auto sliceAt = [&](std::uint32_t i) {
    const std::uint64_t at = sizeof(FatHeader) + std::uint64_t{i} * entrySize;
    if (wide) {
      const FatArch64 arch = *file.read<FatArch64>(at);
      return Slice{arch.cputype, arch.cpusubtype, arch.offset, arch.size};
    }
    const FatArch arch = *file.read<FatArch>(at);
    return Slice{arch.cputype, arch.cpusubtype, arch.offset, arch.size};
  };

  std::optional<std::uint32_t> chosen;
  if (!archName.empty()) {
    for (std::uint32_t i = 0; i < count && !chosen; ++i) {
      const Slice slice = sliceAt(i);
      if (architectureMatches(archName, slice.cputype, slice.cpusubtype)) chosen = i;
    }
    if (!chosen) {
      std::string held;
      for (std::uint32_t i = 0; i < count && i < 16; ++i) {
        const Slice slice = sliceAt(i);
        held += (i ? ", " : "") + architectureName(slice.cputype, slice.cpusubtype);
      }
      if (count > 16) held += ", ...";
      result.error =
          "universal file does not contain architecture " + std::string(archName) + " (it holds " + held + ")";
      return result;
    }
  } else {
    for (std::uint32_t i = 0; i < count && !chosen; ++i)
      if (sliceAt(i).cputype == hostCpuType()) chosen = i;
    if (!chosen) chosen = 0;
  }

  const Slice slice = sliceAt(*chosen);
  const std::string where =
      "universal architecture " + number(*chosen) + " (" + architectureName(slice.cputype, slice.cpusubtype) + ")";
  const auto bytes = file.window(slice.offset, slice.size);
  if (!bytes) {
    result.error = where + ": offset " + number(slice.offset) + " size " + number(slice.size) +
                   " runs past the end of the file (" + number(file.size()) + " bytes)";
    return result;
  }
  bool swapped = false;
  const Kind kind = kindOf(*bytes, swapped);
  if (kind != Kind::Thin32 && kind != Kind::Thin64) {
    result.error = where + ": not a Mach-O file";
    return result;
  }
  result = readThin(bytes->withByteOrder(swapped), kind == Kind::Thin64);
  if (!result.image) result.error = where + ": " + result.error;
  return result;
}

}  // namespace

ReadResult readImage(std::span<const unsigned char> file, std::string_view archName) {
  const ByteView raw(file, false);
  bool swapped = false;
  const Kind kind = kindOf(raw, swapped);
  if (kind == Kind::Fat32 || kind == Kind::Fat64)
    return readUniversal(raw.withByteOrder(swapped), kind == Kind::Fat64, archName);
  ReadResult result;
  if (kind == Kind::NotMachO) {
    result.error = file.empty() ? "not a Mach-O file (empty)" : "not a Mach-O file";
    return result;
  }
  result = readThin(raw.withByteOrder(swapped), kind == Kind::Thin64);
  if (result.image && !archName.empty() &&
      !architectureMatches(archName, result.image->header.cputype, result.image->header.cpusubtype)) {
    result.error = "file does not contain architecture " + std::string(archName) + " (it is " +
                   architectureName(result.image->header.cputype, result.image->header.cpusubtype) + ")";
    result.image.reset();
  }
  return result;
}

std::optional<ObjCImageInfoSection> findObjCImageInfo(const Image& image) {
  for (const auto& record : image.commands) {
    if (record.cmd != kLcSegment && record.cmd != kLcSegment64) continue;
    const bool wide = record.cmd == kLcSegment64;
    std::optional<std::uint32_t> nsects;
    if (const auto segment = record.as<SegmentCommand64>(); wide && segment) nsects = segment->nsects;
    if (const auto segment = record.as<SegmentCommand>(); !wide && segment) nsects = segment->nsects;
    if (!nsects) continue;
    const std::uint64_t first = wide ? sizeof(SegmentCommand64) : sizeof(SegmentCommand);
    const std::uint64_t step = wide ? sizeof(Section64) : sizeof(Section);
    for (std::uint64_t i = 0; i < *nsects; ++i) {
      const std::uint64_t at = first + i * step;
      std::string segname, sectname;  // copies: the section records end with their blocks
      std::uint64_t offset = 0, size = 0;
      std::uint32_t flags = 0;
      if (wide) {
        const auto section = record.bytes.read<Section64>(at);
        if (!section) break;  // the reader has reported the short segment
        segname = std::string(fixedName(section->segname));
        sectname = std::string(fixedName(section->sectname));
        offset = section->offset, size = section->size, flags = section->flags;
      } else {
        const auto section = record.bytes.read<Section>(at);
        if (!section) break;
        segname = std::string(fixedName(section->segname));
        sectname = std::string(fixedName(section->sectname));
        offset = section->offset, size = section->size, flags = section->flags;
      }
      if (sectname != "__objc_imageinfo" && !(sectname == "__image_info" && segname == "__OBJC")) continue;
      ObjCImageInfoSection found;
      found.segmentName = segname;
      found.sectionName = sectname;
      const std::uint32_t type = flags & kSectionTypeMask;
      const std::string where = "load command " + number(record.index) + " (" + describeLoadCommand(record.cmd) +
                                "): section (" + found.segmentName + "," + found.sectionName + ")";
      if (type == kSectionZerofill || type == kSectionGbZerofill || type == kSectionThreadLocalZerofill) {
        found.problem = where + " is zero-fill and has no contents in the file";
      } else if (size < sizeof(ObjCImageInfo)) {
        found.problem = where + ": size " + number(size) + " is smaller than the 8 bytes of the image info";
      } else if (!image.data.contains(offset, size)) {
        found.problem = where + ": offset " + number(offset) + " size " + number(size) +
                        " runs past the end of the file (" + number(image.data.size()) + " bytes)";
      } else {
        found.info = image.data.read<ObjCImageInfo>(offset);
      }
      return found;
    }
  }
  return std::nullopt;
}

std::string_view fixedName(const char (&field)[16]) {
  const void* nul = std::memchr(field, 0, sizeof field);
  return std::string_view(field, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : sizeof field);
}

}  // namespace obrelle::macho
