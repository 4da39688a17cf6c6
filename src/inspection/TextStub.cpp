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
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <system_error>
#include <unordered_map>

#include "foundation/PathString.h"
#include "inspection/FoundationVersion.h"

namespace obrelle {

namespace {

// SDK stubs are a few hundred kilobytes at most; anything much larger is not read into memory.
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

// Reads the documents from the parser's events, without building them: for each document
// only the values of the few keys above, at its top level. Nothing is copied per alias, so
// aliases cost what their own bytes cost, and the parser is stopped as soon as the nesting
// passes kDeepestNesting. The parser reports each collection before it descends into it, so
// this bounds its recursion exactly, where no scan ahead of the parser could tell YAML's quotes
// and plain text apart as it does.
class YamlStubReader final : public YAML::EventHandler {
 public:
  YamlStubReader(const std::string& sourceName, const std::string& wantedInstallName)
      : sourceName_(sourceName), wantedInstallName_(wantedInstallName) {}

  // The wanted document once the last is read: the one with the wanted install name, else
  // the first; none when there was no document.
  const std::optional<StubLibrary>& chosen() const { return chosen_; }

  void OnDocumentStart(const YAML::Mark& mark) override {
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

  void OnDocumentEnd() override { endDocument(); }

  void OnNull(const YAML::Mark&, YAML::anchor_t anchor) override { node(YamlNode{YamlNode::Kind::Empty, {}}, anchor); }

  void OnAlias(const YAML::Mark&, YAML::anchor_t anchor) override {
    static const YamlNode kUnknown{YamlNode::Kind::Collection, {}};
    const auto found = anchors_.find(anchor);
    node(found != anchors_.end() ? found->second : kUnknown, YAML::NullAnchor);
  }

  void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t anchor, const std::string& value) override {
    node(YamlNode{YamlNode::Kind::Text, value}, anchor);
  }

  void OnSequenceStart(const YAML::Mark&, const std::string& tag, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    open(tag, anchor, false);
  }
  void OnSequenceEnd() override { --depth_; }

  void OnMapStart(const YAML::Mark&, const std::string& tag, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    open(tag, anchor, true);
  }
  void OnMapEnd() override { --depth_; }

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
  std::istringstream stream{std::string(text)};
  YAML::Parser parser(stream);
  YamlStubReader reader(sourceName, wantedInstallName);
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

// The member key of object, or null when there is none.
const Json* member(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// The text of the first entry's field in the array under key, such as the first install
// name's "name": none when the array is absent or empty.
std::optional<std::string> firstEntryText(const Json& library, const std::string& libraryName, const char* key,
                                          const char* field, bool isVersion, const std::string& sourceName) {
  const Json* entries = member(library, key);
  const std::string name = libraryName + "." + key;
  if (!entries) return std::nullopt;
  if (!entries->is_array()) malformed(sourceName, ": " + name + " is not an array");
  if (entries->empty()) return std::nullopt;
  const Json& entry = entries->front();
  if (!entry.is_object()) malformed(sourceName, ": " + name + "[0] is not an object");
  const Json* value = member(entry, field);
  if (!value) malformed(sourceName, ": " + name + "[0] has no " + field);
  // Versions are written as strings; a whole number is read as the number it is.
  if (isVersion && value->is_number_unsigned()) return std::to_string(value->get<std::uint64_t>());
  if (!value->is_string()) malformed(sourceName, ": " + name + "[0]." + field + " is not a string");
  return value->get<std::string>();
}

StubLibrary jsonLibrary(const Json& library, const std::string& libraryName, const std::string& sourceName) {
  if (!library.is_object()) malformed(sourceName, ": " + libraryName + " is not an object");
  std::optional<std::string> installName =
      firstEntryText(library, libraryName, "install_names", "name", false, sourceName);
  if (!installName || installName->empty()) malformed(sourceName, ": " + libraryName + " has no install_names");
  return StubLibrary{std::move(*installName),
                     firstEntryText(library, libraryName, "current_versions", "version", true, sourceName),
                     firstEntryText(library, libraryName, "compatibility_versions", "version", true, sourceName)};
}

// "line 3, column 7" of the byte at offset.
std::string positionOf(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  const std::string_view before = text.substr(0, offset);
  const std::size_t lineStart = before.rfind('\n');
  const auto line = std::count(before.begin(), before.end(), '\n') + 1;
  const std::size_t column = lineStart == std::string_view::npos ? offset + 1 : offset - lineStart;
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

void jsonStubInfo(std::string_view text, const std::string& sourceName, const std::string& wantedInstallName,
                  InfoDictionary& record) {
  // The parser keeps its own stack and does not recurse; the bound only keeps what is no stub out.
  const Json::parser_callback_t boundNesting = [&](int depth, Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= kDeepestNesting)
      malformed(sourceName, " nests deeper than " + std::to_string(kDeepestNesting) + " levels");
    return true;
  };
  Json root;
  try {
    root = Json::parse(text.begin(), text.end(), boundNesting);
  } catch (const Json::parse_error& failure) {
    // The byte is one past the one that failed, counted from 1.
    malformed(sourceName, ": not valid JSON at " + positionOf(text, failure.byte > 0 ? failure.byte - 1 : 0));
  } catch (const Json::out_of_range&) {
    // A number beyond what a double holds ("1E400"); the parser says where only in its text,
    // which quotes the number, however long.
    malformed(sourceName, ": not valid JSON: a number out of range");
  }
  if (!root.is_object()) malformed(sourceName, " is not a JSON object");

  const Json* format = member(root, "tapi_tbd_version");
  if (!format) malformed(sourceName, " has no tapi_tbd_version");
  if (!format->is_number()) malformed(sourceName, ": tapi_tbd_version is not a number");
  if (!format->is_number_unsigned() || format->get<std::uint64_t>() != 5)
    malformed(sourceName, ": tapi_tbd_version " + format->dump() + " is not 5");

  const Json* mainLibrary = member(root, "main_library");
  if (!mainLibrary) malformed(sourceName, " has no main_library");
  StubLibrary chosen = jsonLibrary(*mainLibrary, "main_library", sourceName);

  if (const Json* libraries = member(root, "libraries")) {
    if (!libraries->is_array()) malformed(sourceName, ": libraries is not an array");
    bool found = chosen.installName == wantedInstallName;
    for (std::size_t i = 0; i < libraries->size(); ++i) {
      StubLibrary library = jsonLibrary((*libraries)[i], "libraries[" + std::to_string(i) + "]", sourceName);
      if (!found && library.installName == wantedInstallName) {
        chosen = std::move(library);
        found = true;
      }
    }
  }
  fillRecord(chosen, "current_versions", "compatibility_versions", sourceName, record);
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
