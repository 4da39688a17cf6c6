// The stub's bytes as the YAML parser reads them, bounded; shared by the reader of a stub's
// identity (TextStubYaml.cpp) and the reader of its symbols (TextStubSymbolsYaml.cpp).
#pragma once

#include <algorithm>
#include <cstddef>
#include <streambuf>
#include <string>
#include <string_view>

#include "inspection/TextStubReading.h"

namespace obrelle::textstub {

// How far the YAML parser may read past the last node it reported. Its scanner keeps every
// token it cannot hand on yet (while a collection might still turn out to be a mapping key),
// a few hundred bytes each: one line of 16 MiB of "{}" would hold gigabytes. With this bound a
// stub can make it hold some tens of MiB at most; no stub has a text or comment this long.
constexpr std::size_t kLongestYamlStretch = 256 * 1024;

// The stub's bytes for the YAML parser, handed out a chunk at a time, so that the reader can
// stop the parser once it has read too far past the last node it reported.
class YamlInput final : public std::streambuf {
 public:
  YamlInput(std::string_view text, const std::string& sourceName) : text_(text), sourceName_(sourceName) {}

  // The parser has reported a node: what it has read so far is accounted for. line is where
  // the node is, counted from 1, or 0 when the parser does not say.
  void nodeReported(int line) {
    reportedUpTo_ = handedOut_;
    if (line > 0) reportedLine_ = line;
  }

 protected:
  int_type underflow() override {
    if (handedOut_ >= text_.size()) return traits_type::eof();
    if (handedOut_ - reportedUpTo_ > kLongestYamlStretch)
      malformed(sourceName_, ": more than " + std::to_string(kLongestYamlStretch >> 10) + " KiB past line " +
                                 std::to_string(reportedLine_) + " hold no complete YAML node");
    const std::size_t size = std::min(kChunk, text_.size() - handedOut_);
    // The parser only reads, and puts back only what it has just read.
    char* const begin = const_cast<char*>(text_.data());
    setg(begin, begin + handedOut_, begin + handedOut_ + size);
    handedOut_ += size;
    return traits_type::to_int_type(*gptr());
  }

 private:
  static constexpr std::size_t kChunk = 4096;

  std::string_view text_;
  const std::string& sourceName_;
  std::size_t handedOut_ = 0;
  std::size_t reportedUpTo_ = 0;
  int reportedLine_ = 1;
};

}  // namespace obrelle::textstub
