#include "foundation/FileRecord.h"

#include <charconv>

namespace obrelle {

ListedNumber ListedNumber::fromText(std::string text) {
  std::string_view digits = text;
  int base = 10;
  if (digits.starts_with("0x") || digits.starts_with("0X")) {
    digits.remove_prefix(2);
    base = 16;
  }
  std::uint64_t n = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n, base);
  const bool whole = !digits.empty() && error == std::errc() && end == digits.data() + digits.size();
  return {std::move(text), whole ? std::optional(n) : std::nullopt};
}

void FileRecord::addFinding(Severity severity, std::string_view code, std::string text) {
  obrelle::addFinding(findings, severity, code, std::move(text));
}

std::optional<std::uint64_t> FileRecord::fileType() const {
  if (!header || !header->filetype) return std::nullopt;
  return header->filetype->value;
}

bool FileRecord::isLoadedCode() const {
  const auto type = fileType();
  return type && (*type == kFileTypeExecutable || *type == kFileTypeDylib || *type == kFileTypeBundle);
}

}  // namespace obrelle
