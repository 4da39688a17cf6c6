// Text stubs: formats 1 to 4 are YAML (read with yaml-cpp's event parser), format 5 is JSON
// (read with nlohmann-json). Only the identity of each library is read; symbols are not.
#include "inspection/TextStub.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <istream>
#include <nlohmann/json.hpp>
#include <optional>
#include <streambuf>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/PathString.h"
#include "inspection/FoundationVersion.h"

namespace obrelle {

namespace {

// Stubs in an SDK are far smaller; anything larger is not read into memory.
constexpr std::size_t kLargestTextStub = 16 * 1024 * 1024;

// Stubs nest four or five levels. The YAML parser recurses once per level (the JSON one does
// not, but deeper nesting is no stub either), so a stub may nest no deeper than this.
constexpr int kDeepestNesting = 64;

// The most of a value that a message quotes.
constexpr std::size_t kLongestQuote = 40;

// What every version defaults to when the stub gives none.
constexpr const char* kDefaultVersion = "1.0";

[[noreturn]] void malformed(const std::string& sourceName, const std::string& what) {
  throw MalformedTextStub("text stub " + sourceName + what);
}

std::string quotedExcerpt(std::string_view text) {
  if (text.size() <= kLongestQuote) return "\"" + std::string(text) + "\"";
  return "\"" + std::string(text.substr(0, kLongestQuote)) + "...\"";
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "1311" gives "1311.0.0", "1.2" "1.2.0": the three parts the linked-library listing prints.
// None unless the text is one to three "."-separated decimal numbers that fit a Mach-O
// version (16 bits, then 8 and 8).
std::optional<std::string> threePartVersion(std::string_view text) {
  constexpr std::array<unsigned, 3> kLargest = {65535, 255, 255};
  std::array<unsigned, 3> parts = {0, 0, 0};
  std::size_t count = 0;
  std::size_t cursor = 0;
  for (;;) {
    if (count == parts.size()) return std::nullopt;
    const std::size_t start = cursor;
    unsigned value = 0;
    while (cursor < text.size() && isDigit(text[cursor])) {
      value = value * 10 + static_cast<unsigned>(text[cursor] - '0');
      if (value > kLargest[count]) return std::nullopt;
      ++cursor;
    }
    if (cursor == start) return std::nullopt;
    parts[count++] = value;
    if (cursor == text.size()) break;
    if (text[cursor] != '.') return std::nullopt;
    ++cursor;
  }
  return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]);
}

// One library's identity as the stub writes it; a version is none when the stub gives none.
struct StubLibrary {
  std::string installName;
  std::optional<std::string> currentVersion;
  std::optional<std::string> compatibilityVersion;
};

// The record of the library: the versions normalised, as the listing gives a dynamic library's.
void fillRecord(const StubLibrary& library, const char* currentKey, const char* compatibilityKey,
                const std::string& sourceName, InfoDictionary& record) {
  const auto versionOf = [&](const std::optional<std::string>& written, const char* key) {
    const std::string text = written.value_or(kDefaultVersion);
    std::optional<std::string> version = threePartVersion(text);
    if (!version)
      malformed(sourceName, std::string(": ") + key + " " + quotedExcerpt(text) +
                                " is not a version of one to three numbers within 65535.255.255");
    return std::move(*version);
  };
  std::string current = versionOf(library.currentVersion, currentKey);
  std::string compatibility = versionOf(library.compatibilityVersion, compatibilityKey);
  if (lastPathComponent(library.installName) == "Foundation") current = decoratedFoundationVersion(current);

  record.setObject(library.installName, "id");
  record.setObject(std::move(current), "version");
  record.setObject(std::move(compatibility), "compatibility");
  record.setObject(InfoArray::make(), "libraries");
  record.setObject(sourceName, "path");
}

// ---- YAML (formats 1 to 4) ----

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
    chosen_ = StubLibrary{std::move(*installName), text(kCurrentVersion), text(kCompatibilityVersion)};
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

void yamlStubInfo(std::string_view text, const std::string& sourceName, const std::string& wantedInstallName,
                  InfoDictionary& record) {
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
  fillRecord(*reader.chosen(), "current-version", "compatibility-version", sourceName, record);
}

// ---- JSON (format 5) ----

using Json = nlohmann::json;

// "line 3, column 7" of the byte at offset.
std::string positionOf(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  const std::string_view before = text.substr(0, offset);
  const std::size_t lineStart = before.rfind('\n');
  const auto line = std::count(before.begin(), before.end(), '\n') + 1;
  const std::size_t column = lineStart == std::string_view::npos ? offset + 1 : offset - lineStart;
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// What a value means where it stands in the document.
enum class JsonSlot {
  kIgnored,
  kRoot,
  kFormatVersion,  // the root's "tapi_tbd_version"
  kMainLibrary,    // the root's "main_library"
  kLibraries,      // the root's "libraries"
  kLibrary,        // an element of "libraries"
  kInstallNames,   // a library's "install_names", "current_versions", "compatibility_versions"
  kCurrentVersions,
  kCompatibilityVersions,
  kFirstInstallName,  // the first element of each of these arrays, the one that is read
  kFirstCurrentVersion,
  kFirstCompatibilityVersion,
  kName,     // the first install name's "name"
  kVersion,  // the first current or compatibility version's "version"
};

// Reads each library's identity from the parser's events and keeps nothing else: no document
// is built, so no input makes the reader hold more than the texts it needs. The parser keeps
// its own stack and does not recurse; the nesting bound only keeps out what is no stub.
class JsonStubReader final : public nlohmann::json_sax<Json> {
 public:
  JsonStubReader(std::string_view text, const std::string& sourceName, const std::string& wantedInstallName)
      : text_(text), sourceName_(sourceName), wantedInstallName_(wantedInstallName) {}

  // The library with the wanted install name, the main library first, else the main library.
  StubLibrary chosen() && {
    if (!sawFormatVersion_) malformed(sourceName_, " has no tapi_tbd_version");
    if (!mainLibrary_) malformed(sourceName_, " has no main_library");
    if (mainLibrary_->installName != wantedInstallName_ && wantedLibrary_) return std::move(*wantedLibrary_);
    return std::move(*mainLibrary_);
  }

  bool null() override { return scalar(JsonSlot::kIgnored, nullptr); }
  bool boolean(bool) override { return scalar(JsonSlot::kIgnored, nullptr); }
  bool number_integer(number_integer_t value) override { return number(std::to_string(value)); }
  bool number_unsigned(number_unsigned_t value) override { return number(std::to_string(value)); }
  // A version is read as written ("1.10" is not 1.1).
  bool number_float(number_float_t, const string_t& written) override { return number(written); }
  bool string(string_t& value) override { return scalar(JsonSlot::kIgnored, &value); }
  bool binary(binary_t&) override { return scalar(JsonSlot::kIgnored, nullptr); }

  bool start_object(std::size_t) override { return open(false); }
  bool start_array(std::size_t) override { return open(true); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    Frame& frame = frames_.back();
    frame.next = JsonSlot::kIgnored;
    switch (frame.slot) {
      case JsonSlot::kRoot:
        if (name == "tapi_tbd_version") frame.next = JsonSlot::kFormatVersion;
        if (name == "main_library") frame.next = JsonSlot::kMainLibrary;
        if (name == "libraries") frame.next = JsonSlot::kLibraries;
        break;
      case JsonSlot::kMainLibrary:
      case JsonSlot::kLibrary:
        if (name == "install_names") frame.next = JsonSlot::kInstallNames;
        if (name == "current_versions") frame.next = JsonSlot::kCurrentVersions;
        if (name == "compatibility_versions") frame.next = JsonSlot::kCompatibilityVersions;
        break;
      case JsonSlot::kFirstInstallName:
        if (name == "name") frame.next = JsonSlot::kName;
        break;
      case JsonSlot::kFirstCurrentVersion:
      case JsonSlot::kFirstCompatibilityVersion:
        if (name == "version") frame.next = JsonSlot::kVersion;
        break;
      default:
        break;
    }
    return true;
  }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& failure) override {
    // The position counts the bytes read, the one that failed included.
    const std::string where = positionOf(text_, position > 0 ? position - 1 : 0);
    // 406: a number beyond what a double holds ("1E400").
    malformed(sourceName_, ": not valid JSON at " + where + (failure.id == 406 ? ": a number out of range" : ""));
  }

 private:
  struct Frame {
    JsonSlot slot;
    bool isArray;
    std::size_t count = 0;               // elements so far, in an array
    JsonSlot next = JsonSlot::kIgnored;  // the slot of the value after the last key, in an object
  };

  // The slot of the value that starts now.
  JsonSlot nextSlot() {
    if (frames_.empty()) return JsonSlot::kRoot;
    Frame& frame = frames_.back();
    if (!frame.isArray) return std::exchange(frame.next, JsonSlot::kIgnored);
    const bool first = frame.count++ == 0;
    switch (frame.slot) {
      case JsonSlot::kLibraries:
        return JsonSlot::kLibrary;
      case JsonSlot::kInstallNames:
        return first ? JsonSlot::kFirstInstallName : JsonSlot::kIgnored;
      case JsonSlot::kCurrentVersions:
        return first ? JsonSlot::kFirstCurrentVersion : JsonSlot::kIgnored;
      case JsonSlot::kCompatibilityVersions:
        return first ? JsonSlot::kFirstCompatibilityVersion : JsonSlot::kIgnored;
      default:
        return JsonSlot::kIgnored;
    }
  }

  // How messages name the array or object in slot, and the library that holds it.
  std::string nameOf(JsonSlot slot) const {
    switch (slot) {
      case JsonSlot::kInstallNames:
        return libraryName_ + ".install_names";
      case JsonSlot::kCurrentVersions:
        return libraryName_ + ".current_versions";
      case JsonSlot::kCompatibilityVersions:
        return libraryName_ + ".compatibility_versions";
      case JsonSlot::kFirstInstallName:
        return libraryName_ + ".install_names[0]";
      case JsonSlot::kFirstCurrentVersion:
        return libraryName_ + ".current_versions[0]";
      case JsonSlot::kFirstCompatibilityVersion:
        return libraryName_ + ".compatibility_versions[0]";
      default:
        return libraryName_;
    }
  }

  // Raises unless a value of this kind may stand in slot.
  void expect(JsonSlot slot, bool isObject, bool isArray) {
    switch (slot) {
      case JsonSlot::kRoot:
        if (!isObject) malformed(sourceName_, " is not a JSON object");
        break;
      case JsonSlot::kFormatVersion:
        malformed(sourceName_, ": tapi_tbd_version is not a number");
      case JsonSlot::kMainLibrary:
        if (!isObject) malformed(sourceName_, ": main_library is not an object");
        break;
      case JsonSlot::kLibraries:
        if (!isArray) malformed(sourceName_, ": libraries is not an array");
        break;
      case JsonSlot::kLibrary:
        if (!isObject) malformed(sourceName_, ": " + libraryNameAt(frames_.back().count - 1) + " is not an object");
        break;
      case JsonSlot::kInstallNames:
      case JsonSlot::kCurrentVersions:
      case JsonSlot::kCompatibilityVersions:
        if (!isArray) malformed(sourceName_, ": " + nameOf(slot) + " is not an array");
        break;
      case JsonSlot::kFirstInstallName:
      case JsonSlot::kFirstCurrentVersion:
      case JsonSlot::kFirstCompatibilityVersion:
        if (!isObject) malformed(sourceName_, ": " + nameOf(slot) + " is not an object");
        break;
      case JsonSlot::kName:
      case JsonSlot::kVersion:
        if (isObject || isArray)
          malformed(sourceName_, ": " + nameOf(frames_.back().slot) + (slot == JsonSlot::kName ? ".name" : ".version") +
                                     " is not a string");
        break;
      default:
        break;
    }
  }

  static std::string libraryNameAt(std::size_t index) { return "libraries[" + std::to_string(index) + "]"; }

  bool open(bool isArray) {
    const JsonSlot slot = nextSlot();
    expect(slot, !isArray, isArray);
    if (frames_.size() >= static_cast<std::size_t>(kDeepestNesting))
      malformed(sourceName_, " nests deeper than " + std::to_string(kDeepestNesting) + " levels");
    switch (slot) {
      case JsonSlot::kMainLibrary:
      case JsonSlot::kLibrary:
        library_ = StubLibrary{};
        hasInstallName_ = false;
        libraryName_ = slot == JsonSlot::kMainLibrary ? "main_library" : libraryNameAt(frames_.back().count - 1);
        break;
      // The last of keys given twice counts, as it would in a document.
      case JsonSlot::kInstallNames:
        hasInstallName_ = false;
        break;
      case JsonSlot::kCurrentVersions:
        library_.currentVersion.reset();
        break;
      case JsonSlot::kCompatibilityVersions:
        library_.compatibilityVersion.reset();
        break;
      case JsonSlot::kFirstInstallName:
      case JsonSlot::kFirstCurrentVersion:
      case JsonSlot::kFirstCompatibilityVersion:
        entryHasField_ = false;
        break;
      default:
        break;
    }
    frames_.push_back(Frame{slot, isArray});
    return true;
  }

  bool close() {
    const JsonSlot slot = frames_.back().slot;
    frames_.pop_back();
    switch (slot) {
      case JsonSlot::kFirstInstallName:
        if (!entryHasField_) malformed(sourceName_, ": " + nameOf(slot) + " has no name");
        break;
      case JsonSlot::kFirstCurrentVersion:
      case JsonSlot::kFirstCompatibilityVersion:
        if (!entryHasField_) malformed(sourceName_, ": " + nameOf(slot) + " has no version");
        break;
      case JsonSlot::kMainLibrary:
      case JsonSlot::kLibrary:
        endLibrary(slot == JsonSlot::kMainLibrary);
        break;
      default:
        break;
    }
    return true;
  }

  // Every library must have an install name, since any of them may be the wanted one; the
  // versions are read only from the one taken.
  void endLibrary(bool isMain) {
    if (!hasInstallName_ || library_.installName.empty())
      malformed(sourceName_, ": " + libraryName_ + " has no install_names");
    if (isMain)
      mainLibrary_ = std::move(library_);
    else if (!wantedLibrary_ && library_.installName == wantedInstallName_)
      wantedLibrary_ = std::move(library_);
  }

  bool number(const std::string& written) {
    if (!frames_.empty() && !frames_.back().isArray && frames_.back().next == JsonSlot::kFormatVersion) {
      frames_.back().next = JsonSlot::kIgnored;
      sawFormatVersion_ = true;
      if (written != "5") malformed(sourceName_, ": tapi_tbd_version " + quotedExcerpt(written) + " is not 5");
      return true;
    }
    return scalar(JsonSlot::kVersion, &written);
  }

  // A value that is no array or object; text is its text when it is a string, or a number
  // where numberSlot may hold one.
  bool scalar(JsonSlot numberSlot, const std::string* text) {
    const JsonSlot slot = nextSlot();
    const bool isText = text != nullptr && (numberSlot == JsonSlot::kIgnored || slot == numberSlot);
    switch (slot) {
      case JsonSlot::kName:
        if (!isText) malformed(sourceName_, ": " + nameOf(frames_.back().slot) + ".name is not a string");
        library_.installName = *text;
        hasInstallName_ = true;
        entryHasField_ = true;
        break;
      case JsonSlot::kVersion:
        if (!isText) malformed(sourceName_, ": " + nameOf(frames_.back().slot) + ".version is not a string");
        (frames_.back().slot == JsonSlot::kFirstCurrentVersion ? library_.currentVersion
                                                               : library_.compatibilityVersion) = *text;
        entryHasField_ = true;
        break;
      default:
        expect(slot, false, false);
        break;
    }
    return true;
  }

  std::string_view text_;
  const std::string& sourceName_;
  const std::string& wantedInstallName_;

  std::vector<Frame> frames_;
  bool sawFormatVersion_ = false;
  StubLibrary library_;  // the library being read
  std::string libraryName_;
  bool hasInstallName_ = false;
  bool entryHasField_ = false;
  std::optional<StubLibrary> mainLibrary_;
  std::optional<StubLibrary> wantedLibrary_;
};

void jsonStubInfo(std::string_view text, const std::string& sourceName, const std::string& wantedInstallName,
                  InfoDictionary& record) {
  JsonStubReader reader(text, sourceName, wantedInstallName);
  Json::sax_parse(text.begin(), text.end(), &reader);
  fillRecord(std::move(reader).chosen(), "current_versions", "compatibility_versions", sourceName, record);
}

// ---- Reading the file ----

std::string errnoText(int error) { return std::generic_category().message(error); }

const char* kindOfNonRegular(mode_t mode) {
  if (S_ISDIR(mode)) return " is a directory";
  if (S_ISFIFO(mode)) return " is a FIFO";
  if (S_ISCHR(mode)) return " is a character device";
  if (S_ISBLK(mode)) return " is a block device";
  if (S_ISSOCK(mode)) return " is a socket";
  return " is not a regular file";
}

void checkRegularAndSmall(const std::string& path, const struct stat& info) {
  if (!S_ISREG(info.st_mode)) malformed(path, kindOfNonRegular(info.st_mode));
  if (static_cast<std::uint64_t>(info.st_size) > kLargestTextStub)
    malformed(path, " is larger than " + std::to_string(kLargestTextStub >> 20) + " MiB");
}

struct DescriptorCloser {
  int descriptor;
  ~DescriptorCloser() { close(descriptor); }
};

// The file's bytes: only a regular file, never more than the cap. It is looked at before it
// is opened, since opening a FIFO for reading would wait for a writer; O_NONBLOCK and the
// second look cover one swapped in between.
std::string contentsOfTextStub(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) malformed(path, " cannot be read: " + errnoText(errno));
  checkRegularAndSmall(path, info);

  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) malformed(path, " cannot be read: " + errnoText(errno));
  const DescriptorCloser closer{descriptor};
  if (fstat(descriptor, &info) != 0) malformed(path, " cannot be read: " + errnoText(errno));
  checkRegularAndSmall(path, info);

  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t count = read(descriptor, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) malformed(path, " cannot be read: " + errnoText(errno));
    if (count == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(count));
    // It grew since it was looked at.
    if (bytes.size() > kLargestTextStub)
      malformed(path, " is larger than " + std::to_string(kLargestTextStub >> 20) + " MiB");
  }
}

}  // namespace

void textStubInfoFromData(std::string_view text, const std::string& sourceName, const std::string& wantedInstallName,
                          InfoDictionary& intoDictionary) {
  // Filled only once the whole stub is read, so a stub that fails leaves the record as it was.
  InfoDictionary record;
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) malformed(sourceName, " is empty");
  if (text[first] == '{')
    jsonStubInfo(text, sourceName, wantedInstallName, record);
  else
    yamlStubInfo(text, sourceName, wantedInstallName, record);
  intoDictionary.takeValuesFromDictionary(record);
}

void textStubInfoOfFile(const std::string& path, const std::string& wantedInstallName, InfoDictionary& intoDictionary) {
  textStubInfoFromData(contentsOfTextStub(path), path, wantedInstallName, intoDictionary);
}

}  // namespace obrelle
