// The symbols of a JSON text stub (format 5): a second reading of the text, after
// jsonStubLibrary has chosen the library, that gathers that library's targets and its export
// and re-export sections. The first reading has already refused what is no JSON or no stub.
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "inspection/TextStubContents.h"

namespace obrelle::textstub {

namespace {

using Json = nlohmann::json;

// What a value means where it stands in the document.
enum class Slot {
  kIgnored,
  kRoot,
  kLibraries,  // the root's "libraries"
  kLibrary,    // "main_library", or an element of "libraries": counted, and read when chosen
  kChosenLibrary,
  kTargetInfo,  // the chosen library's "target_info"
  kTargetInfoEntry,
  kSectionList,  // its "exported_symbols", "reexported_symbols" or "reexported_libraries"
  kSection,
  kSymbolGroup,  // a section's "data" or "text"
  kNameList,
  kName,
};

struct Frame {
  Slot slot = Slot::kIgnored;
  bool isArray = false;
  std::string label;
  StubNameKind kind = StubNameKind::kSymbol;  // of a list of names, or of a section list's sections
  std::size_t count = 0;
  Slot next = Slot::kIgnored;
  StubNameKind nextKind = StubNameKind::kSymbol;
  std::string nextLabel;
};

struct SymbolKey {
  std::string_view key;
  StubNameKind kind;
};
// Weak and thread-local symbols are bound by name like any other.
constexpr SymbolKey kSymbolKeys[] = {
    {"global", StubNameKind::kSymbol},           {"weak", StubNameKind::kSymbol},
    {"thread_local", StubNameKind::kSymbol},     {"objc_class", StubNameKind::kObjcClass},
    {"objc_eh_type", StubNameKind::kObjcEhType}, {"objc_ivar", StubNameKind::kObjcIvar},
};

class JsonContentsReader final : public nlohmann::json_sax<Json> {
 public:
  JsonContentsReader(const std::string& sourceName, const StubLibrary& chosen, StubContents& into)
      : sourceName_(sourceName), chosen_(chosen), into_(into) {}

  bool null() override { return scalar(nullptr); }
  bool boolean(bool) override { return scalar(nullptr); }
  bool number_integer(number_integer_t) override { return scalar(nullptr); }
  bool number_unsigned(number_unsigned_t) override { return scalar(nullptr); }
  bool number_float(number_float_t, const string_t&) override { return scalar(nullptr); }
  bool string(string_t& value) override { return scalar(&value); }
  bool binary(binary_t&) override { return scalar(nullptr); }
  bool start_object(std::size_t) override { return open(false); }
  bool start_array(std::size_t) override { return open(true); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    Frame& frame = frames_.back();
    frame.next = Slot::kIgnored;
    frame.nextKind = StubNameKind::kSymbol;
    frame.nextLabel = frame.label + "." + name;
    switch (frame.slot) {
      case Slot::kRoot:
        frame.nextLabel = name;
        if (name == "main_library") frame.next = Slot::kLibrary;
        if (name == "libraries") frame.next = Slot::kLibraries;
        break;
      case Slot::kChosenLibrary:
        if (name == "target_info") frame.next = Slot::kTargetInfo;
        if (name == "exported_symbols" || name == "reexported_symbols") frame.next = Slot::kSectionList;
        if (name == "reexported_libraries") {
          frame.next = Slot::kSectionList;
          frame.nextKind = StubNameKind::kLibrary;
        }
        break;
      case Slot::kTargetInfoEntry:
        if (name == "target") frame.next = Slot::kName;
        frame.nextKind = StubNameKind::kLibraryTarget;
        break;
      case Slot::kSection:
        sectionKey(frame, name);
        break;
      case Slot::kSymbolGroup:
        for (const SymbolKey& entry : kSymbolKeys)
          if (entry.key == name) {
            frame.next = Slot::kNameList;
            frame.nextKind = entry.kind;
          }
        break;
      default:
        break;
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    // The first reading of the same text has raised for anything the parser refuses.
    malformed(sourceName_, ": not valid JSON");
  }

 private:
  void sectionKey(Frame& frame, const std::string& name) {
    if (name == "targets") {
      frame.next = Slot::kNameList;
      frame.nextKind = StubNameKind::kTarget;
      into_.sectionListsTargets();
    } else if (frame.kind == StubNameKind::kLibrary && name == "names") {
      frame.next = Slot::kNameList;
      frame.nextKind = StubNameKind::kLibrary;
    } else if (frame.kind != StubNameKind::kLibrary && (name == "data" || name == "text")) {
      frame.next = Slot::kSymbolGroup;
    }
  }

  struct Place {
    Slot slot;
    std::string label;
    StubNameKind kind;
  };
  // Where the value that starts now stands.
  Place place() {
    if (frames_.empty()) return Place{Slot::kRoot, "", StubNameKind::kSymbol};
    Frame& parent = frames_.back();
    if (!parent.isArray) return Place{std::exchange(parent.next, Slot::kIgnored), parent.nextLabel, parent.nextKind};
    const std::string label = parent.label + "[" + std::to_string(parent.count++) + "]";
    switch (parent.slot) {
      case Slot::kLibraries:
        return Place{Slot::kLibrary, label, StubNameKind::kSymbol};
      case Slot::kTargetInfo:
        return Place{Slot::kTargetInfoEntry, label, StubNameKind::kSymbol};
      case Slot::kSectionList:
        return Place{Slot::kSection, label, parent.kind};
      case Slot::kNameList:
        return Place{Slot::kName, label, parent.kind};
      default:
        return Place{Slot::kIgnored, label, StubNameKind::kSymbol};
    }
  }

  static bool needsArray(Slot slot) {
    return slot == Slot::kTargetInfo || slot == Slot::kSectionList || slot == Slot::kNameList;
  }
  static bool needsObject(Slot slot) {
    return slot == Slot::kTargetInfoEntry || slot == Slot::kSection || slot == Slot::kSymbolGroup;
  }

  bool open(bool isArray) {
    Place at = place();
    if (at.slot == Slot::kLibrary) at.slot = ++libraryCount_ == chosen_.ordinal ? Slot::kChosenLibrary : Slot::kIgnored;
    if (needsArray(at.slot) && !isArray) malformed(sourceName_, ": " + at.label + " is not an array");
    if (needsObject(at.slot) && isArray) malformed(sourceName_, ": " + at.label + " is not an object");
    if (at.slot == Slot::kName) malformed(sourceName_, ": " + at.label + " is not a string");
    if (at.slot == Slot::kSection) into_.beginSection();
    Frame frame;
    frame.slot = at.slot;
    frame.isArray = isArray;
    frame.label = std::move(at.label);
    frame.kind = at.kind;
    frames_.push_back(std::move(frame));
    return true;
  }

  bool close() {
    frames_.pop_back();
    return true;
  }

  // text is none for a value that is no string.
  bool scalar(const std::string* text) {
    const Place at = place();
    if (needsArray(at.slot)) malformed(sourceName_, ": " + at.label + " is not an array");
    if (needsObject(at.slot)) malformed(sourceName_, ": " + at.label + " is not an object");
    if (at.slot == Slot::kName) {
      if (text == nullptr) malformed(sourceName_, ": " + at.label + " is not a string");
      if (text->empty()) malformed(sourceName_, ": " + at.label + " is empty");
      into_.add(at.kind, *text);
    }
    return true;
  }

  const std::string& sourceName_;
  const StubLibrary& chosen_;
  StubContents& into_;
  std::vector<Frame> frames_;
  int libraryCount_ = 0;
};

}  // namespace

void jsonStubContents(std::string_view text, const std::string& sourceName, const StubLibrary& chosen,
                      StubContents& into) {
  JsonContentsReader reader(sourceName, chosen, into);
  Json::sax_parse(text.begin(), text.end(), &reader);
}

}  // namespace obrelle::textstub
