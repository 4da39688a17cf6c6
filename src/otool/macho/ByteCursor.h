// Reads the variable-length streams of the link-edit data (bind opcodes, the export trie)
// one item at a time over a ByteView. Each read either succeeds or leaves the cursor failed
// with a reason that names the offset; a failed cursor reads nothing more, so a loop over a
// stream ends at its first fault.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "otool/macho/ByteView.h"

namespace obrelle::macho {

class ByteCursor {
 public:
  ByteCursor(ByteView bytes, std::uint64_t offset = 0) : bytes_(bytes), offset_(offset) {}

  std::uint64_t offset() const { return offset_; }
  bool atEnd() const { return offset_ >= bytes_.size(); }
  bool failed() const { return !failure_.empty(); }
  const std::string& failure() const { return failure_; }

  std::optional<std::uint8_t> byte();
  // ULEB128 and SLEB128: a value of more than 64 bits is a fault, as is one cut off by the end.
  std::optional<std::uint64_t> uleb();
  std::optional<std::int64_t> sleb();
  // NUL-terminated text; the NUL must lie inside the bytes.
  std::optional<std::string_view> cString();

 private:
  void fail(std::string reason);

  ByteView bytes_;
  std::uint64_t offset_;
  std::string failure_;
};

}  // namespace obrelle::macho
