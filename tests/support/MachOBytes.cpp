#include "support/MachOBytes.h"

#include <algorithm>
#include <fstream>

namespace obrelle::testing {

MachOBytes::MachOBytes(bool is64, bool bigEndian, std::uint32_t cputype, std::uint32_t cpusubtype,
                       std::uint32_t filetype, std::uint32_t flags)
    : is64_(is64), big_(bigEndian), cputype_(cputype), cpusubtype_(cpusubtype), filetype_(filetype), flags_(flags) {}

void MachOBytes::put32(Bytes& out, std::uint32_t value) const {
  for (int i = 0; i < 4; ++i) {
    const int shift = big_ ? 24 - 8 * i : 8 * i;
    out.push_back(static_cast<unsigned char>(value >> shift));
  }
}

void MachOBytes::put64(Bytes& out, std::uint64_t value) const {
  const auto hi = static_cast<std::uint32_t>(value >> 32), lo = static_cast<std::uint32_t>(value);
  put32(out, big_ ? hi : lo);
  put32(out, big_ ? lo : hi);
}

void MachOBytes::putName16(Bytes& out, const std::string& name) const {
  for (std::size_t i = 0; i < 16; ++i) out.push_back(i < name.size() ? static_cast<unsigned char>(name[i]) : 0);
}

MachOBytes& MachOBytes::command(std::uint32_t cmd, const std::vector<std::uint32_t>& words, const std::string& text,
                                std::uint32_t cmdsize) {
  Command c;
  Bytes body;
  for (auto w : words) put32(body, w);
  if (!text.empty()) {
    body.insert(body.end(), text.begin(), text.end());
    body.push_back(0);
  }
  const std::size_t align = is64_ ? 8 : 4;
  while ((body.size() + 8) % align != 0) body.push_back(0);
  put32(c.bytes, cmd);
  put32(c.bytes, cmdsize ? cmdsize : static_cast<std::uint32_t>(body.size() + 8));
  c.bytes.insert(c.bytes.end(), body.begin(), body.end());
  commands_.push_back(std::move(c));
  return *this;
}

MachOBytes& MachOBytes::dylib(std::uint32_t cmd, const std::string& name, std::uint32_t currentVersion,
                              std::uint32_t compatibilityVersion, std::uint32_t timestamp) {
  return command(cmd, {24, timestamp, currentVersion, compatibilityVersion}, name);
}

MachOBytes& MachOBytes::imageInfoSegment(const std::string& segname, const std::string& sectname, std::uint32_t version,
                                         std::uint32_t flags) {
  Command c;
  put32(c.bytes, is64_ ? 0x19 : 0x1);
  put32(c.bytes, is64_ ? 72 + 80 : 56 + 68);
  putName16(c.bytes, segname);
  if (is64_) {
    put64(c.bytes, 0), put64(c.bytes, 0x1000), put64(c.bytes, 0), put64(c.bytes, 0);
  } else {
    put32(c.bytes, 0), put32(c.bytes, 0x1000), put32(c.bytes, 0), put32(c.bytes, 0);
  }
  put32(c.bytes, 3), put32(c.bytes, 3), put32(c.bytes, 1), put32(c.bytes, 0);
  putName16(c.bytes, sectname);
  putName16(c.bytes, segname);
  if (is64_) {
    put64(c.bytes, 0), put64(c.bytes, 8);
  } else {
    put32(c.bytes, 0), put32(c.bytes, 8);
  }
  c.sectionOffsetAt = c.bytes.size();
  put32(c.bytes, 0);  // offset, patched in bytes()
  put32(c.bytes, 2), put32(c.bytes, 0), put32(c.bytes, 0), put32(c.bytes, 0), put32(c.bytes, 0), put32(c.bytes, 0);
  if (is64_) put32(c.bytes, 0);
  c.imageInfo = true;
  c.version = version;
  c.flags = flags;
  commands_.push_back(std::move(c));
  return *this;
}

MachOBytes& MachOBytes::commandWithData(std::uint32_t cmd, const std::vector<std::uint32_t>& words,
                                        const std::vector<Blob>& blobs) {
  command(cmd, words);
  for (const auto& blob : blobs) commands_.back().blobs.emplace_back(8 + 4 * blob.word, blob.bytes);
  return *this;
}

MachOBytes& MachOBytes::ncmds(std::uint32_t value) {
  ncmds_ = value;
  return *this;
}

MachOBytes& MachOBytes::sizeofcmds(std::uint32_t value) {
  sizeofcmds_ = value;
  return *this;
}

Bytes MachOBytes::bytes() const {
  std::size_t commandBytes = 0;
  for (const auto& c : commands_) commandBytes += c.bytes.size();
  const std::size_t headerSize = is64_ ? 32 : 28;
  Bytes out;
  put32(out, is64_ ? 0xfeedfacf : 0xfeedface);
  put32(out, cputype_), put32(out, cpusubtype_), put32(out, filetype_);
  put32(out, ncmds_ >= 0 ? static_cast<std::uint32_t>(ncmds_) : static_cast<std::uint32_t>(commands_.size()));
  put32(out, sizeofcmds_ >= 0 ? static_cast<std::uint32_t>(sizeofcmds_) : static_cast<std::uint32_t>(commandBytes));
  put32(out, flags_);
  if (is64_) put32(out, 0);
  Bytes payload;
  for (const auto& c : commands_) {
    Bytes bytes = c.bytes;
    if (c.imageInfo) {
      Bytes offset;
      put32(offset, static_cast<std::uint32_t>(headerSize + commandBytes + payload.size()));
      std::copy(offset.begin(), offset.end(), bytes.begin() + static_cast<std::ptrdiff_t>(c.sectionOffsetAt));
      put32(payload, c.version);
      put32(payload, c.flags);
    }
    for (const auto& [at, contents] : c.blobs) {
      while (payload.size() % 8 != 0) payload.push_back(0);
      Bytes offset;
      put32(offset, static_cast<std::uint32_t>(headerSize + commandBytes + payload.size()));
      std::copy(offset.begin(), offset.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
      payload.insert(payload.end(), contents.begin(), contents.end());
    }
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

Bytes universalHeaderBytes(const std::vector<FatEntry>& entries, bool fat64, std::int64_t nfatArch) {
  Bytes out;
  auto put32 = [&](std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
  };
  auto putWord = [&](std::uint64_t v) {
    if (fat64) put32(static_cast<std::uint32_t>(v >> 32));
    put32(static_cast<std::uint32_t>(v));
  };
  put32(fat64 ? 0xcafebabf : 0xcafebabe);
  put32(nfatArch >= 0 ? static_cast<std::uint32_t>(nfatArch) : static_cast<std::uint32_t>(entries.size()));
  for (const auto& entry : entries) {
    put32(entry.cputype), put32(entry.cpusubtype);
    putWord(entry.offset), putWord(entry.size);
    put32(entry.align);
    if (fat64) put32(0);  // reserved
  }
  return out;
}

void place(Bytes& file, std::size_t offset, const Bytes& contents) {
  if (file.size() < offset + contents.size()) file.resize(offset + contents.size(), 0);
  std::copy(contents.begin(), contents.end(), file.begin() + static_cast<std::ptrdiff_t>(offset));
}

Bytes universalBytes(const std::vector<FatSlice>& slices, bool fat64) {
  std::vector<FatEntry> entries;
  std::size_t offset = 4096;
  for (const auto& slice : slices) {
    entries.push_back({slice.cputype, slice.cpusubtype, offset, slice.bytes.size(), 12});
    offset += (slice.bytes.size() + 4095) / 4096 * 4096;
  }
  Bytes out = universalHeaderBytes(entries, fat64);
  for (std::size_t i = 0; i < slices.size(); ++i) place(out, entries[i].offset, slices[i].bytes);
  return out;
}

void writeBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace obrelle::testing
