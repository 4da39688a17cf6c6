// Text stubs of formats 1 to 4: YAML, read with yaml-cpp's event parser. Only the identity
// of each library is read here; its symbols are read by TextStubSymbolsYaml.cpp.
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include <algorithm>
#include <array>
#include <istream>
#include <optional>
#include <streambuf>
#include <unordered_map>
#include <utility>

#include "inspection/TextStubReading.h"
#include "inspection/TextStubYamlInput.h"

namespace obrelle::textstub {

namespace {

// The document tags of the YAML formats; format 1 may also go untagged ("?"), or tagged "!".
constexpr std::array<std::string_view, 6> kYamlTags = {"?",        "!", "!tapi-tbd-v1", "!tapi-tbd-v2", "!tapi-tbd-v3",
                                                       "!tapi-tbd"};

// The top-level keys a document's identity is read from.
enum YamlKey { kInstallName, kCurrentVersion, kCompatibilityVersion, kTbdVersion, kYamlKeyCount };
constexpr std::array<const char*, kYamlKeyCount> kYamlKeyNames = {"install-name", "current-version",
                                                                  "compatibility-version", "tbd-version"};

struct YamlNode {
  enum class Kind { Text, Empty, Collection };
  Kind kind = Kind::Empty;
  std::string text;
};

// Reads the documents from the parser's events, without building them: for each document
// only the values of the few keys above, at its top level. Nothing is copied per alias, so
// aliases cost what their own bytes cost, and the parser is stopped as soon as the nesting
// passes kDeepestNesting. The parser reports each collection before it descends into it, so
// this bounds its recursion exactly, where no scan ahead of the parser could tell YAML's quotes
// and plain text apart as it does.
class YamlStubReader final : public YAML::EventHandler {
 public:
  YamlStubReader(YamlInput& input, const std::string& sourceName, const std::string& wantedInstallName)
      : input_(input), sourceName_(sourceName), wantedInstallName_(wantedInstallName) {}

  // The wanted document once the last is read: the one with the wanted install name, else
  // the first; none when there was no document.
  const std::optional<StubLibrary>& chosen() const { return chosen_; }

  void OnDocumentStart(const YAML::Mark& mark) override {
    input_.nodeReported(mark.line + 1);
    ++documentCount_;
    documentLine_ = mark.line + 1;
    depth_ = 0;
    isMapping_ = false;
    tag_.clear();
    expectingKey_ = true;
    key_.reset();
    for (auto& value : values_) value.reset();
    anchors_.clear();
  }

  void OnDocumentEnd() override {
    input_.nodeReported(0);
    endDocument();
  }

  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    input_.nodeReported(mark.line + 1);
    node(YamlNode{YamlNode::Kind::Empty, {}}, anchor);
  }

  void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    input_.nodeReported(mark.line + 1);
    static const YamlNode kUnknown{YamlNode::Kind::Collection, {}};
    const auto found = anchors_.find(anchor);
    node(found != anchors_.end() ? found->second : kUnknown, YAML::NullAnchor);
  }

  void OnScalar(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor, const std::string& value) override {
    input_.nodeReported(mark.line + 1);
    node(YamlNode{YamlNode::Kind::Text, value}, anchor);
  }

  void OnSequenceStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    input_.nodeReported(mark.line + 1);
    open(tag, anchor, false);
  }
  void OnSequenceEnd() override {
    input_.nodeReported(0);
    --depth_;
  }

  void OnMapStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    input_.nodeReported(mark.line + 1);
    open(tag, anchor, true);
  }
  void OnMapEnd() override {
    input_.nodeReported(0);
    --depth_;
  }

 private:
  void open(const std::string& tag, YAML::anchor_t anchor, bool isMapping) {
    if (depth_ == 0) {
      isMapping_ = isMapping;
      tag_ = tag;
      if (anchor != YAML::NullAnchor) anchors_[anchor] = YamlNode{YamlNode::Kind::Collection, {}};
    } else {
      node(YamlNode{YamlNode::Kind::Collection, {}}, anchor);
    }
    if (++depth_ > kDeepestNesting)
      malformed(sourceName_, " nests deeper than " + std::to_string(kDeepestNesting) + " levels");
  }

  // A complete node, or the start of a collection: at the top level of a mapping document it
  // is a key or the value of the key before it.
  void node(const YamlNode& value, YAML::anchor_t anchor) {
    if (anchor != YAML::NullAnchor) anchors_[anchor] = value;
    if (depth_ != 1 || !isMapping_) return;
    if (expectingKey_) {
      expectingKey_ = false;
      key_.reset();
      if (value.kind != YamlNode::Kind::Text) return;
      for (int key = 0; key < kYamlKeyCount; ++key)
        if (value.text == kYamlKeyNames[static_cast<std::size_t>(key)]) key_ = static_cast<YamlKey>(key);
      return;
    }
    expectingKey_ = true;
    if (!key_) return;
    std::optional<YamlNode>& slot = values_[static_cast<std::size_t>(*key_)];
    if (slot) malformed(sourceName_, where() + " has " + kYamlKeyNames[static_cast<std::size_t>(*key_)] + " twice");
    slot = value;
  }

  // How messages name the current document: the first goes without a name.
  std::string where() const {
    if (documentCount_ == 1) return "";
    return ": document " + std::to_string(documentCount_) + " (line " + std::to_string(documentLine_) + ")";
  }

  // The text under key; none when the key is absent. Raises for a value that is no text.
  std::optional<std::string> text(YamlKey key) const {
    const std::optional<YamlNode>& value = values_[static_cast<std::size_t>(key)];
    if (!value) return std::nullopt;
    const char* name = kYamlKeyNames[static_cast<std::size_t>(key)];
    if (value->kind == YamlNode::Kind::Empty) malformed(sourceName_, where() + " has no value for " + name);
    if (value->kind == YamlNode::Kind::Collection) malformed(sourceName_, where() + ": " + name + " is not a text");
    return value->text;
  }

  // 1 for the untagged format and its other tags; the tag is known to be a stub's.
  int formatOfTag() const {
    if (tag_ == "!tapi-tbd") return 4;
    if (tag_ == "!tapi-tbd-v3") return 3;
    if (tag_ == "!tapi-tbd-v2") return 2;
    return 1;
  }

  // Every document must be a library with an install name, since any of them may be the wanted
  // one; the versions are read only from the one taken.
  void endDocument() {
    if (!isMapping_) malformed(sourceName_, where() + " is not a mapping of keys to values");
    if (std::find(kYamlTags.begin(), kYamlTags.end(), tag_) == kYamlTags.end())
      malformed(sourceName_, where() + " has the tag " + quotedExcerpt(tag_) + ", which is no text stub format");
    if (tag_ == "!tapi-tbd") {
      const std::optional<std::string> format = text(kTbdVersion);
      if (!format) malformed(sourceName_, where() + " has no tbd-version");
      if (*format != "4") malformed(sourceName_, where() + ": tbd-version " + quotedExcerpt(*format) + " is not 4");
    }
    std::optional<std::string> installName = text(kInstallName);
    if (!installName || installName->empty()) malformed(sourceName_, where() + " has no install-name");

    const bool isWanted = *installName == wantedInstallName_;
    if (chosen_ && (chosenIsWanted_ || !isWanted)) return;
    chosen_ = StubLibrary{std::move(*installName), text(kCurrentVersion), text(kCompatibilityVersion), documentCount_,
                          formatOfTag()};
    chosenIsWanted_ = isWanted;
  }

  YamlInput& input_;
  const std::string& sourceName_;
  const std::string& wantedInstallName_;

  int documentCount_ = 0;
  int documentLine_ = 0;
  int depth_ = 0;
  bool isMapping_ = false;
  std::string tag_;
  bool expectingKey_ = true;
  std::optional<YamlKey> key_;
  std::array<std::optional<YamlNode>, kYamlKeyCount> values_;
  std::unordered_map<YAML::anchor_t, YamlNode> anchors_;

  std::optional<StubLibrary> chosen_;
  bool chosenIsWanted_ = false;
};

}  // namespace

StubLibrary yamlStubLibrary(std::string_view text, const std::string& sourceName,
                            const std::string& wantedInstallName) {
  YamlInput input(text, sourceName);
  std::istream stream(&input);
  YAML::Parser parser(stream);
  YamlStubReader reader(input, sourceName, wantedInstallName);
  try {
    while (parser.HandleNextDocument(reader)) {
    }
  } catch (const YAML::Exception& failure) {
    const std::string line = failure.mark.is_null() ? "" : " at line " + std::to_string(failure.mark.line + 1);
    malformed(sourceName, ": not valid YAML" + line + ": " + failure.msg);
  }
  if (!reader.chosen()) malformed(sourceName, " holds no library");
  return *reader.chosen();
}

}  // namespace obrelle::textstub
