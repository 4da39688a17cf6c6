// The symbols of a YAML text stub (formats 1 to 4): a second reading of the text, after
// yamlStubLibrary has chosen the document, that gathers that document's export sections.
// Only the chosen document is looked at; the first reading has already refused what is no
// stub, nested too deep or read too far ahead.
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include <istream>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "inspection/TextStubContents.h"
#include "inspection/TextStubYamlInput.h"

namespace obrelle::textstub {

namespace {

// What a node means where it stands in the chosen document.
enum class Role { kIgnored, kTop, kPlatform, kSectionList, kSection, kNameList, kName };

struct SectionKey {
  std::string_view key;
  StubNameKind kind;
};

// The lists a section holds, by format. Weak and thread-local symbols are bound by name like
// any other. Format 1 and 2 write Objective-C names with the underscore of a C symbol.
constexpr SectionKey kExportKeysOfFormat3[] = {
    {"archs", StubNameKind::kTarget},
    {"symbols", StubNameKind::kSymbol},
    {"weak-def-symbols", StubNameKind::kSymbol},
    {"thread-local-symbols", StubNameKind::kSymbol},
    {"objc-classes", StubNameKind::kObjcClass},
    {"objc-eh-types", StubNameKind::kObjcEhType},
    {"objc-ivars", StubNameKind::kObjcIvar},
    {"re-exports", StubNameKind::kLibrary},
};
constexpr SectionKey kExportKeysOfFormat4[] = {
    {"targets", StubNameKind::kTarget},         {"symbols", StubNameKind::kSymbol},
    {"weak-symbols", StubNameKind::kSymbol},    {"thread-local-symbols", StubNameKind::kSymbol},
    {"objc-classes", StubNameKind::kObjcClass}, {"objc-eh-types", StubNameKind::kObjcEhType},
    {"objc-ivars", StubNameKind::kObjcIvar},
};
constexpr SectionKey kLibraryKeysOfFormat4[] = {
    {"targets", StubNameKind::kTarget},
    {"libraries", StubNameKind::kLibrary},
};

struct Frame {
  Role role = Role::kIgnored;
  bool isMapping = false;
  int line = 0;
  std::string label;  // how messages name the node: "exports[2]", "exports[2].symbols"
  bool expectingKey = true;
  Role nextRole = Role::kIgnored;  // of the value after the last key, in a mapping
  StubNameKind nextKind = StubNameKind::kSymbol;
  std::string nextLabel;
  std::size_t count = 0;                      // elements so far, in a sequence
  StubNameKind kind = StubNameKind::kSymbol;  // of the names, in a list of names
  bool listsTargets = false;                  // in a section
};

// A node as the events give it: text, an empty node, or a collection.
struct YamlValue {
  enum class Kind { Text, Empty, Collection };
  Kind kind;
  std::string text;
};

class YamlContentsReader final : public YAML::EventHandler {
 public:
  YamlContentsReader(YamlInput& input, const std::string& sourceName, const StubLibrary& chosen, StubContents& into)
      : input_(input), sourceName_(sourceName), chosen_(chosen), into_(into) {}

  bool chosenIsRead() const { return documentCount_ > chosen_.ordinal; }

  void OnDocumentStart(const YAML::Mark& mark) override {
    input_.nodeReported(mark.line + 1);
    ++documentCount_;
    if (documentCount_ == chosen_.ordinal) documentLine_ = mark.line + 1;
    frames_.clear();
    anchors_.clear();
  }
  void OnDocumentEnd() override {
    input_.nodeReported(0);
    if (documentCount_ == chosen_.ordinal) ++documentCount_;
  }

  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    input_.nodeReported(mark.line + 1);
    if (!inChosen()) return;
    remember(anchor, YamlValue{YamlValue::Kind::Empty, {}});
    scalar(nullptr, mark.line + 1);
  }
  void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    input_.nodeReported(mark.line + 1);
    if (!inChosen()) return;
    const auto found = anchors_.find(anchor);
    if (found == anchors_.end() || found->second.kind == YamlValue::Kind::Collection)
      aliasedCollection(mark.line + 1);
    else
      scalar(found->second.kind == YamlValue::Kind::Text ? &found->second.text : nullptr, mark.line + 1);
  }
  void OnScalar(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor, const std::string& value) override {
    input_.nodeReported(mark.line + 1);
    if (!inChosen()) return;
    remember(anchor, YamlValue{YamlValue::Kind::Text, value});
    scalar(&value, mark.line + 1);
  }
  void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    input_.nodeReported(mark.line + 1);
    if (!inChosen()) return;
    remember(anchor, YamlValue{YamlValue::Kind::Collection, {}});
    open(false, mark.line + 1);
  }
  void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    input_.nodeReported(mark.line + 1);
    if (!inChosen()) return;
    remember(anchor, YamlValue{YamlValue::Kind::Collection, {}});
    open(true, mark.line + 1);
  }
  void OnSequenceEnd() override { close(); }
  void OnMapEnd() override { close(); }

 private:
  bool inChosen() const { return documentCount_ == chosen_.ordinal; }

  void remember(YAML::anchor_t anchor, YamlValue value) {
    if (anchor != YAML::NullAnchor) anchors_[anchor] = std::move(value);
  }

  // How messages name the chosen document: the first goes without a name, as in TextStubYaml.
  std::string where() const {
    if (chosen_.ordinal == 1) return "";
    return ": document " + std::to_string(chosen_.ordinal) + " (line " + std::to_string(documentLine_) + ")";
  }
  [[noreturn]] void refuse(const std::string& label, int line, const std::string& what) const {
    malformed(sourceName_, where() + ": " + label + " (line " + std::to_string(line) + ") " + what);
  }

  // The role of a node that starts now, and how messages name it; a key sets the role of the
  // value after it.
  struct Place {
    Role role;
    std::string label;
    StubNameKind kind;
  };
  Place place(const std::string* keyText) {
    if (frames_.empty()) return Place{Role::kTop, "", StubNameKind::kSymbol};
    Frame& parent = frames_.back();
    if (parent.isMapping) {
      if (parent.expectingKey) {
        parent.expectingKey = false;
        parent.nextRole = Role::kIgnored;
        if (keyText != nullptr) readKey(parent, *keyText);
        return Place{Role::kIgnored, "", StubNameKind::kSymbol};
      }
      parent.expectingKey = true;
      return Place{parent.nextRole, parent.nextLabel, parent.nextKind};
    }
    const std::string label = parent.label + "[" + std::to_string(parent.count++) + "]";
    if (parent.role == Role::kSectionList) return Place{Role::kSection, label, parent.kind};
    if (parent.role == Role::kNameList) return Place{Role::kName, label, parent.kind};
    return Place{Role::kIgnored, label, StubNameKind::kSymbol};
  }

  void readKey(Frame& parent, const std::string& key) {
    if (parent.role == Role::kTop) {
      if (key == "platform" && chosen_.format < 4) parent.nextRole = Role::kPlatform;
      const bool isList =
          key == "exports" || (chosen_.format == 4 && (key == "reexports" || key == "reexported-libraries"));
      if (isList) parent.nextRole = Role::kSectionList;
      parent.nextLabel = key;
      // Sections of libraries are told from sections of symbols by the kind of their list.
      parent.nextKind = key == "reexported-libraries" ? StubNameKind::kLibrary : StubNameKind::kSymbol;
      return;
    }
    if (parent.role != Role::kSection) return;
    for (const SectionKey& entry : sectionKeys(parent.kind)) {
      if (entry.key != key) continue;
      parent.nextRole = Role::kNameList;
      parent.nextKind = entry.kind;
      parent.nextLabel = parent.label + "." + key;
      if (entry.kind == StubNameKind::kTarget) parent.listsTargets = true;
    }
    if (parent.listsTargets) into_.sectionListsTargets();
  }

  std::span<const SectionKey> sectionKeys(StubNameKind sectionKind) const {
    if (chosen_.format < 4) return kExportKeysOfFormat3;
    if (sectionKind == StubNameKind::kLibrary) return kLibraryKeysOfFormat4;
    return kExportKeysOfFormat4;
  }

  // text is none for an empty node.
  void scalar(const std::string* text, int line) {
    const Place at = place(text);
    switch (at.role) {
      case Role::kPlatform:
        if (text != nullptr) into_.documentPlatform = *text;
        break;
      case Role::kSectionList:
      case Role::kNameList:
        if (text != nullptr) refuse(at.label, line, "is not a list");
        break;
      case Role::kSection:
        refuse(at.label, line, "is not a mapping of keys to values");
      case Role::kName:
        if (text == nullptr || text->empty()) refuse(at.label, line, "is empty");
        into_.add(at.kind, nameAsBound(at.kind, *text));
        break;
      default:
        break;
    }
  }

  // Formats 1 and 2 write an Objective-C class "_NSObject", as a C symbol; later ones "NSObject".
  std::string_view nameAsBound(StubNameKind kind, std::string_view name) const {
    const bool isObjc = kind == StubNameKind::kObjcClass || kind == StubNameKind::kObjcIvar;
    if (isObjc && chosen_.format < 3 && !name.empty() && name.front() == '_') name.remove_prefix(1);
    return name;
  }

  void aliasedCollection(int line) {
    const Place at = place(nullptr);
    if (at.role != Role::kIgnored && at.role != Role::kPlatform)
      refuse(at.label, line, "is an alias of a collection, which a text stub never writes where it lists symbols");
  }

  void open(bool isMapping, int line) {
    const Place at = place(nullptr);
    const Role role = at.role;
    switch (role) {
      case Role::kPlatform:
        refuse("platform", line, "is not a text");
      case Role::kSectionList:
      case Role::kNameList:
        if (isMapping) refuse(at.label, line, "is not a list");
        break;
      case Role::kSection:
        if (!isMapping) refuse(at.label, line, "is not a mapping of keys to values");
        into_.beginSection();
        break;
      case Role::kName:
        refuse(at.label, line, "is not a text");
      default:
        break;
    }
    if (frames_.size() >= static_cast<std::size_t>(kDeepestNesting))
      malformed(sourceName_, " nests deeper than " + std::to_string(kDeepestNesting) + " levels");
    Frame frame;
    frame.role = role;
    frame.isMapping = isMapping;
    frame.line = line;
    frame.label = at.label;
    frame.kind = at.kind;
    frames_.push_back(std::move(frame));
  }

  void close() {
    input_.nodeReported(0);
    if (!inChosen() || frames_.empty()) return;
    const Frame frame = std::move(frames_.back());
    frames_.pop_back();
    if (frame.role == Role::kSection && !frame.listsTargets)
      refuse(frame.label, frame.line, chosen_.format < 4 ? "has no archs" : "has no targets");
  }

  YamlInput& input_;
  const std::string& sourceName_;
  const StubLibrary& chosen_;
  StubContents& into_;

  int documentCount_ = 0;
  int documentLine_ = 0;
  std::vector<Frame> frames_;
  std::unordered_map<YAML::anchor_t, YamlValue> anchors_;
};

}  // namespace

void yamlStubContents(std::string_view text, const std::string& sourceName, const StubLibrary& chosen,
                      StubContents& into) {
  YamlInput input(text, sourceName);
  std::istream stream(&input);
  YAML::Parser parser(stream);
  YamlContentsReader reader(input, sourceName, chosen, into);
  try {
    while (!reader.chosenIsRead() && parser.HandleNextDocument(reader)) {
    }
  } catch (const YAML::Exception& failure) {
    const std::string line = failure.mark.is_null() ? "" : " at line " + std::to_string(failure.mark.line + 1);
    malformed(sourceName, ": not valid YAML" + line + ": " + failure.msg);
  }
}

}  // namespace obrelle::textstub
