// What the symbol readers gather from the library a stub's identity reader chose, before an
// architecture is applied (TextStubSymbols.cpp applies it). Inside the inspection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "inspection/TextStubReading.h"

namespace obrelle::textstub {

enum class StubNameKind : std::uint8_t {
  kTarget,         // an architecture ("x86_64", formats 1 to 3) or target ("arm64-macos") of a section
  kLibraryTarget,  // a target of the whole library (format 5's target_info)
  kSymbol,         // a symbol as the loader binds it: plain, weak or thread-local
  kObjcClass,      // an Objective-C class's own name
  kObjcEhType,     // the same, of a class with an exception type
  kObjcIvar,       // "Class.ivar"
  kLibrary,        // a re-exported library's install name
};

struct StubName {
  std::uint32_t offset;  // into StubContents::bytes
  std::uint32_t length;
  std::uint32_t section;
  StubNameKind kind;
};

// The names of one library, each with the section it stands in. The texts lie back to back in
// one string, so a stub of many short names costs little more than its own size.
class StubContents {
 public:
  // Without aliases a stub's names are never longer than the stub itself; names past budget
  // bytes come from aliases repeating them, and are refused.
  StubContents(const std::string& sourceName, std::size_t budget) : sourceName_(sourceName), budget_(budget) {}

  // The names added from now on stand in a new section.
  void beginSection() { sectionListsTargets_.push_back(false); }
  // The current section names its own targets (an empty list included); one that does not has
  // the library's.
  void sectionListsTargets() { sectionListsTargets_.back() = true; }

  void add(StubNameKind kind, std::string_view name) {
    if (name.size() > budget_ - bytes_.size())
      malformed(sourceName_,
                ": aliases repeat its names beyond the " + std::to_string(budget_) + " bytes of the stub itself");
    const auto section = sectionListsTargets_.empty() ? 0 : sectionListsTargets_.size() - 1;
    names_.push_back(StubName{static_cast<std::uint32_t>(bytes_.size()), static_cast<std::uint32_t>(name.size()),
                              static_cast<std::uint32_t>(section), kind});
    bytes_.append(name);
  }

  std::string_view text(const StubName& name) const {
    return std::string_view(bytes_).substr(name.offset, name.length);
  }
  const std::vector<StubName>& names() const { return names_; }
  std::size_t sectionCount() const { return sectionListsTargets_.size(); }
  bool listsTargets(std::size_t section) const { return sectionListsTargets_[section]; }

  // Formats 1 to 3 name the platform once for the document ("macosx"); their sections name
  // architectures only.
  std::string documentPlatform;

 private:
  const std::string& sourceName_;
  std::size_t budget_;
  std::string bytes_;
  std::vector<StubName> names_;
  std::vector<bool> sectionListsTargets_;
};

// The contents of the library chosen (by yamlStubLibrary or jsonStubLibrary on the same text).
// Raises MalformedTextStub.
void yamlStubContents(std::string_view text, const std::string& sourceName, const StubLibrary& chosen,
                      StubContents& into);
void jsonStubContents(std::string_view text, const std::string& sourceName, const StubLibrary& chosen,
                      StubContents& into);

}  // namespace obrelle::textstub
