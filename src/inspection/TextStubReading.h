// What the text stub readers share: the library each reads from a stub, the failure they
// raise, and the bounds every format keeps. Inside the inspection only; TextStub.h is the
// public entry.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "inspection/TextStub.h"

namespace obrelle::textstub {

// Stubs in an SDK are far smaller; anything larger is not read into memory.
constexpr std::size_t kLargestTextStub = 16 * 1024 * 1024;

// Stubs nest four or five levels. The YAML parser recurses once per level (the JSON one does
// not, but deeper nesting is no stub either), so a stub may nest no deeper than this.
constexpr int kDeepestNesting = 64;

// The most of a value that a message quotes.
constexpr std::size_t kLongestQuote = 40;

[[noreturn]] inline void malformed(const std::string& sourceName, const std::string& what) {
  throw MalformedTextStub("text stub " + sourceName + what);
}

inline std::string quotedExcerpt(std::string_view text) {
  if (text.size() <= kLongestQuote) return "\"" + std::string(text) + "\"";
  return "\"" + std::string(text.substr(0, kLongestQuote)) + "...\"";
}

// Whether the stub is JSON (format 5), told by its first character; YAML otherwise. Raises
// MalformedTextStub for a stub of nothing but white space.
inline bool isJsonStub(std::string_view text, const std::string& sourceName) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) malformed(sourceName, " is empty");
  return text[first] == '{';
}

// One library's identity as the stub writes it; a version is none when the stub gives none.
// ordinal says which of the stub's libraries it is (its YAML document, or its JSON library
// object, counted from 1 in the order they are written), so that a second reading of the
// same text can find it again.
struct StubLibrary {
  std::string installName;
  std::optional<std::string> currentVersion;
  std::optional<std::string> compatibilityVersion;
  int ordinal = 0;
  int format = 0;  // 1 to 5
};

// The library of a YAML stub (formats 1 to 4) whose install name is wantedInstallName, else
// its first. Raises MalformedTextStub.
StubLibrary yamlStubLibrary(std::string_view text, const std::string& sourceName, const std::string& wantedInstallName);

// The library of a JSON stub (format 5) whose install name is wantedInstallName, else its
// main library. Raises MalformedTextStub.
StubLibrary jsonStubLibrary(std::string_view text, const std::string& sourceName, const std::string& wantedInstallName);

// The file's bytes: only a regular file of at most kLargestTextStub, and never a wait on a
// FIFO. Raises MalformedTextStub.
std::string contentsOfTextStub(const std::string& path);

}  // namespace obrelle::textstub
