// Text stubs of format 5: JSON, read with nlohmann-json's event parser. Only the identity of
// each library is read here; its symbols are read by TextStubSymbolsJson.cpp.
#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

#include "inspection/TextStubReading.h"

namespace obrelle::textstub {

namespace {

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
        library_.ordinal = ++libraryCount_;
        library_.format = 5;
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
  int libraryCount_ = 0;
  bool hasInstallName_ = false;
  bool entryHasField_ = false;
  std::optional<StubLibrary> mainLibrary_;
  std::optional<StubLibrary> wantedLibrary_;
};

}  // namespace

StubLibrary jsonStubLibrary(std::string_view text, const std::string& sourceName,
                            const std::string& wantedInstallName) {
  JsonStubReader reader(text, sourceName, wantedInstallName);
  Json::sax_parse(text.begin(), text.end(), &reader);
  return std::move(reader).chosen();
}

}  // namespace obrelle::textstub
