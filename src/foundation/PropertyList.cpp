// Reading property-list files into InfoValues: XML and binary ones with libplist, the old
// text form with our own reader (TextPropertyList.cpp), which libplist 2.2 does not read.
//
// Kinds of value: strings, integers (signed and unsigned), reals, booleans, dates, arrays
// and dictionaries carry over. Data and UID values have no kind of their own among
// InfoValues and are left out, with their keys: writing their bytes as text would make them
// look like names (an executable's, say) that nobody wrote.
#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/FileManager.h"
#include "foundation/PropertyList.h"
#include "foundation/TextPropertyList.h"

// Set by the build from the installed libplist's version, as major * 100 + minor.
#ifndef OBRELLE_LIBPLIST_VERSION
#define OBRELLE_LIBPLIST_VERSION 202
#endif

namespace obrelle {

namespace {

// Information property lists are a few kilobytes; anything much larger is not one, and is
// not read into memory whole.
constexpr std::size_t kLargestPropertyList = 16 * 1024 * 1024;

// Nesting deeper than this is no information property list either. Such values are left out
// of XML and binary lists, and make a text one unreadable, so that reading them cannot
// exhaust the stack.
constexpr int kDeepestNesting = 256;

// Seconds from the Unix epoch to 2001-01-01, the epoch of property-list dates.
constexpr std::int64_t kPropertyListEpoch = 978307200;

struct PlistFree {
  void operator()(void* node) const { plist_free(node); }
};
using PlistHolder = std::unique_ptr<void, PlistFree>;

// The file's bytes: only a regular file, never more than the cap. A FIFO or a device is
// never opened, and O_NONBLOCK keeps one swapped in after the stat from blocking the open.
std::optional<std::string> readSmallRegularFile(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (static_cast<std::uint64_t>(info.st_size) > kLargestPropertyList) return std::nullopt;

  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) return std::nullopt;
  std::optional<std::string> contents;
  if (fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode)) {
    std::string bytes;
    char buffer[65536];
    for (;;) {
      const ssize_t count = read(descriptor, buffer, sizeof buffer);
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) break;
      if (count == 0) {
        contents = std::move(bytes);
        break;
      }
      bytes.append(buffer, static_cast<std::size_t>(count));
      if (bytes.size() > kLargestPropertyList) break;  // it grew since the stat
    }
  }
  close(descriptor);
  return contents;
}

std::optional<InfoValue> valueFromNode(plist_t node, int depth);

InfoDictionaryRef dictionaryFromNode(plist_t node, int depth) {
  auto dictionary = InfoDictionary::make();
  plist_dict_iter iterator = nullptr;
  plist_dict_new_iter(node, &iterator);
  if (!iterator) return dictionary;
  for (;;) {
    char* key = nullptr;
    plist_t item = nullptr;
    plist_dict_next_item(node, iterator, &key, &item);
    if (!item) {
      std::free(key);
      break;
    }
    if (key) {
      if (auto value = valueFromNode(item, depth + 1)) dictionary->setObject(std::move(*value), key);
      std::free(key);
    }
  }
  std::free(iterator);
  return dictionary;
}

InfoArrayRef arrayFromNode(plist_t node, int depth) {
  auto array = InfoArray::make();
  const std::uint32_t size = plist_array_get_size(node);
  for (std::uint32_t i = 0; i < size; ++i)
    if (auto value = valueFromNode(plist_array_get_item(node, i), depth + 1)) array->append(std::move(*value));
  return array;
}

InfoValue integerFromNode(plist_t node) {
  std::uint64_t bits = 0;
  plist_get_uint_val(node, &bits);
#if OBRELLE_LIBPLIST_VERSION >= 203
  const bool negative = plist_int_val_is_negative(node) != 0;
#else
  // This libplist keeps every integer as 64 bits without a sign. Property lists hold
  // negative numbers now and then, values of 2^63 and above practically never, so such
  // bits are read as the negative number they most likely were.
  const bool negative = bits > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
#endif
  if (negative) return InfoValue::integer(static_cast<std::int64_t>(bits));
  return InfoValue::unsignedInteger(bits);
}

InfoDate dateFromNode(plist_t node) {
  using namespace std::chrono;
#if OBRELLE_LIBPLIST_VERSION >= 207
  std::int64_t unixSeconds = 0;
  plist_get_unix_date_val(node, &unixSeconds);
  return InfoDate(duration_cast<system_clock::duration>(seconds(unixSeconds)));
#else
  std::int32_t sinceReference = 0;
  std::int32_t microsecondsPart = 0;
  plist_get_date_val(node, &sinceReference, &microsecondsPart);
  const auto sinceEpoch = seconds(kPropertyListEpoch + sinceReference) + microseconds(microsecondsPart);
  return InfoDate(duration_cast<system_clock::duration>(sinceEpoch));
#endif
}

std::optional<InfoValue> valueFromNode(plist_t node, int depth) {
  if (!node || depth > kDeepestNesting) return std::nullopt;
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      std::uint8_t flag = 0;
      plist_get_bool_val(node, &flag);
      return InfoValue(flag != 0);
    }
    case PLIST_UINT:
      return integerFromNode(node);
    case PLIST_REAL: {
      double number = 0;
      plist_get_real_val(node, &number);
      return InfoValue::real(number);
    }
    case PLIST_STRING: {
      std::uint64_t length = 0;
      const char* text = plist_get_string_ptr(node, &length);
      if (!text) return std::nullopt;
      return InfoValue(std::string(text, static_cast<std::size_t>(length)));
    }
    case PLIST_DATE:
      return dateFromNode(node);
    case PLIST_ARRAY:
      return InfoValue(arrayFromNode(node, depth));
    case PLIST_DICT:
      return InfoValue(dictionaryFromNode(node, depth));
    default:  // data, UID, and kinds newer libplists add
      return std::nullopt;
  }
}

// The bytes after a UTF-8 byte-order mark, if there is one.
std::string_view withoutByteOrderMark(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return bytes;
}

// Whether the first byte that is no whitespace opens markup: XML, not the old text form.
bool opensWithMarkup(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\n\r\f\v");
  return first != std::string_view::npos && text[first] == '<';
}

}  // namespace

InfoDictionaryRef dictionaryWithContentsOfFile(const std::string& path) {
  const std::optional<std::string> bytes = readSmallRegularFile(path);
  if (!bytes) return nullptr;
  return dictionaryFromPropertyListBytes(*bytes);
}

InfoDictionaryRef dictionaryFromPropertyListBytes(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > kLargestPropertyList) return nullptr;
  const auto length = static_cast<std::uint32_t>(bytes.size());
  plist_t root = nullptr;
  // JSON, which newer libplists also read, is no form an information property list comes in.
  const std::string_view text = withoutByteOrderMark(bytes);
  if (plist_is_binary(bytes.data(), length))
    plist_from_bin(bytes.data(), length, &root);
  else if (opensWithMarkup(text))
    plist_from_xml(bytes.data(), length, &root);
  else
    return dictionaryFromTextPropertyList(text, kDeepestNesting);
  const PlistHolder holder(root);
  if (!root || plist_get_node_type(root) != PLIST_DICT) return nullptr;
  return dictionaryFromNode(root, 0);
}

}  // namespace obrelle
