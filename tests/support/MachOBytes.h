// Small Mach-O files written byte by byte, for the cases a linker will not make: 32-bit and
// big-endian headers, universal files, and files broken on purpose.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace obrelle::testing {

using Bytes = std::vector<unsigned char>;

class MachOBytes {
 public:
  MachOBytes(bool is64, bool bigEndian, std::uint32_t cputype, std::uint32_t cpusubtype, std::uint32_t filetype,
             std::uint32_t flags = 0);

  // A load command of cmd with the given 32-bit words after cmd and cmdsize, then text with
  // its NUL, padded to the pointer size. cmdsize covers all of it unless cmdsize is given.
  MachOBytes& command(std::uint32_t cmd, const std::vector<std::uint32_t>& words, const std::string& text = {},
                      std::uint32_t cmdsize = 0);
  // A dylib command whose name follows its fixed part (name offset 24).
  MachOBytes& dylib(std::uint32_t cmd, const std::string& name, std::uint32_t currentVersion,
                    std::uint32_t compatibilityVersion, std::uint32_t timestamp = 0);
  // A segment holding one section whose 8 contents bytes (version, flags) follow the commands.
  MachOBytes& imageInfoSegment(const std::string& segname, const std::string& sectname, std::uint32_t version,
                               std::uint32_t flags);
  // A command whose words (after cmd and cmdsize) at the blobs' indices are patched, in
  // bytes(), with the file offsets of the blobs' bytes, which follow the load commands in the
  // order given, each on an 8-byte boundary: link-edit data such as a symbol table.
  struct Blob {
    std::size_t word;
    Bytes bytes;
  };
  MachOBytes& commandWithData(std::uint32_t cmd, const std::vector<std::uint32_t>& words,
                              const std::vector<Blob>& blobs);
  // Header fields that lie.
  MachOBytes& ncmds(std::uint32_t value);
  MachOBytes& sizeofcmds(std::uint32_t value);

  Bytes bytes() const;

 private:
  void put32(Bytes& out, std::uint32_t value) const;
  void put64(Bytes& out, std::uint64_t value) const;
  void putName16(Bytes& out, const std::string& name) const;

  struct Command {
    Bytes bytes;
    bool imageInfo = false;  // section offset to patch at 4 bytes from the section's start
    std::size_t sectionOffsetAt = 0;
    std::uint32_t version = 0, flags = 0;
    std::vector<std::pair<std::size_t, Bytes>> blobs;  // byte offset in the command, contents
  };
  bool is64_, big_;
  std::uint32_t cputype_, cpusubtype_, filetype_, flags_;
  std::vector<Command> commands_;
  std::int64_t ncmds_ = -1, sizeofcmds_ = -1;
};

struct FatSlice {
  std::uint32_t cputype;
  std::uint32_t cpusubtype;
  Bytes bytes;
};
// A universal file with the slices at 4096-byte boundaries; fat64 writes the 64-bit header.
Bytes universalBytes(const std::vector<FatSlice>& slices, bool fat64 = false);

// One architecture entry of a universal header, written as given, however wrong.
struct FatEntry {
  std::uint32_t cputype;
  std::uint32_t cpusubtype;
  std::uint64_t offset;
  std::uint64_t size;
  std::uint32_t align;
};
// The universal header alone (big-endian, as the format has it): magic, nfat_arch (the
// number of entries unless given) and the entries; fat64 writes 64-bit entries.
Bytes universalHeaderBytes(const std::vector<FatEntry>& entries, bool fat64 = false, std::int64_t nfatArch = -1);
// Writes contents into file at offset, growing the file with zeros as needed.
void place(Bytes& file, std::size_t offset, const Bytes& contents);

void writeBytes(const std::filesystem::path& path, const Bytes& bytes);

}  // namespace obrelle::testing
