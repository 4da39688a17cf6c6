#include "foundation/FileRecord.h"

#include <charconv>
#include <cstring>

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

LoadCommandFields::LoadCommandFields(const std::vector<std::pair<std::string, std::string>>& fields) { pack(fields); }

LoadCommandFields::LoadCommandFields(std::initializer_list<std::pair<std::string_view, std::string_view>> fields) {
  pack(fields);
}

// Into a string of just the size needed: a program's entries hold many.
template <typename Fields>
void LoadCommandFields::pack(const Fields& fields) {
  std::size_t size = 0;
  for (const auto& [field, value] : fields) size += 8 + field.size() + value.size();
  packed_.reserve(size);
  for (const auto& [field, value] : fields) {
    append(field);
    append(value);
  }
}

void LoadCommandFields::append(std::string_view text) {
  const auto length = static_cast<std::uint32_t>(text.size());
  char bytes[sizeof length];
  std::memcpy(bytes, &length, sizeof length);
  packed_.append(bytes, sizeof bytes);
  packed_.append(text);
}

std::string_view LoadCommandFields::next(std::size_t& at) const {
  std::uint32_t length = 0;
  std::memcpy(&length, packed_.data() + at, sizeof length);
  const std::string_view text(packed_.data() + at + sizeof length, length);
  at += sizeof length + length;
  return text;
}

std::optional<std::string_view> LoadCommandFields::find(std::string_view field) const {
  std::optional<std::string_view> found;
  forEach([&](std::string_view name, std::string_view value) {
    if (!found && name == field) found = value;
  });
  return found;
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
