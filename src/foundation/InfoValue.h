// The dynamically typed values that every record of Obrelle is made of.
//
// Strings, numbers, booleans and dates are plain values. Arrays and dictionaries have
// reference semantics: an InfoValue holds a shared handle, so one array held by two
// dictionaries is one object and an element appended through one holder shows in both.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace obrelle {

class InfoValue;
class InfoArray;
class InfoDictionary;

using InfoArrayRef = std::shared_ptr<InfoArray>;
using InfoDictionaryRef = std::shared_ptr<InfoDictionary>;
using InfoDate = std::chrono::system_clock::time_point;

// A number keeps whether it was integral, so permission bits and sizes stay exact.
struct InfoNumber {
  std::variant<std::int64_t, std::uint64_t, double> value;

  double asDouble() const;
  std::uint64_t asUnsigned() const;  // integral part; negatives give 0
  std::string description() const;
  bool operator==(const InfoNumber& other) const;
};

class InfoValue {
 public:
  enum class Kind { String, Number, Boolean, Date, Array, Dictionary };

  InfoValue(std::string text);
  InfoValue(const char* text);
  InfoValue(InfoNumber number);
  InfoValue(bool flag);
  InfoValue(InfoDate date);
  InfoValue(InfoArrayRef array);
  InfoValue(InfoDictionaryRef dictionary);

  static InfoValue integer(std::int64_t n) { return InfoValue(InfoNumber{n}); }
  static InfoValue unsignedInteger(std::uint64_t n) { return InfoValue(InfoNumber{n}); }
  static InfoValue real(double d) { return InfoValue(InfoNumber{d}); }

  Kind kind() const;
  bool isString() const { return kind() == Kind::String; }
  bool isArray() const { return kind() == Kind::Array; }
  bool isDictionary() const { return kind() == Kind::Dictionary; }

  // Each accessor gives the value when it has that kind, and null otherwise.
  const std::string* string() const;
  const InfoNumber* number() const;
  const bool* boolean() const;
  const InfoDate* date() const;
  InfoArrayRef array() const;
  InfoDictionaryRef dictionary() const;

  // Same kind and equal contents; arrays and dictionaries compare element by element.
  bool operator==(const InfoValue& other) const;

  // A copy that shares no array or dictionary with this value, at any depth.
  InfoValue deepCopy() const;

  // The platform's text form: strings quoted where needed, "( ... )" and "{ ... }".
  std::string description() const;

 private:
  friend class InfoArray;
  friend class InfoDictionary;
  void describeInto(std::string& out, int indent) const;

  std::variant<std::string, InfoNumber, bool, InfoDate, InfoArrayRef, InfoDictionaryRef> storage_;
};

class InfoArray {
 public:
  InfoArray() = default;
  InfoArray(std::initializer_list<InfoValue> values) : values_(values) {}

  static InfoArrayRef make() { return std::make_shared<InfoArray>(); }

  std::size_t size() const { return values_.size(); }
  bool empty() const { return values_.empty(); }
  const InfoValue& at(std::size_t i) const { return values_.at(i); }
  void append(InfoValue value) { values_.push_back(std::move(value)); }

  auto begin() const { return values_.begin(); }
  auto end() const { return values_.end(); }

  bool operator==(const InfoArray& other) const { return values_ == other.values_; }
  InfoArrayRef deepCopy() const;
  std::string description() const;

 private:
  friend class InfoValue;
  void describeInto(std::string& out, int indent) const;

  std::vector<InfoValue> values_;
};

// A mutable dictionary from string keys to values. Keys iterate in sorted order, so every
// text form and every walk over a dictionary comes out the same from run to run.
class InfoDictionary {
 public:
  InfoDictionary() = default;

  static InfoDictionaryRef make() { return std::make_shared<InfoDictionary>(); }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  bool contains(std::string_view key) const;

  // The value under key, or null when there is none.
  const InfoValue* objectForKey(std::string_view key) const;
  // Convenience lookups: null when absent or of another kind.
  const std::string* stringForKey(std::string_view key) const;
  InfoArrayRef arrayForKey(std::string_view key) const;
  // The texts under a key that holds one or a list of them, as the multi-value add leaves
  // findings: one string, or each element of a list in order; other values in their text
  // form. Empty when the key is absent.
  std::vector<std::string> stringsForKey(std::string_view key) const;
  // How many of them there are, without copying any: 0 when the key is absent.
  std::size_t countForKey(std::string_view key) const;
  InfoDictionaryRef dictionaryForKey(std::string_view key) const;

  // Keys joined by "." reach into nested dictionaries ("attributes.NSFilePosixPermissions").
  // Null when a step is missing or is not a dictionary.
  const InfoValue* valueForKeyPath(std::string_view keyPath) const;

  void setObject(InfoValue value, std::string key);
  void removeObjectForKey(std::string_view key);
  // Copies every key and value of other into this dictionary, replacing existing values.
  void takeValuesFromDictionary(const InfoDictionary& other);

  // The multi-value add, the one way findings are written (InfoDictionary+AddMultipleToKey).
  void addObject(InfoValue value, std::string key);

  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  bool operator==(const InfoDictionary& other) const { return entries_ == other.entries_; }
  // A copy of the top level: nested arrays and dictionaries stay shared.
  InfoDictionaryRef shallowCopy() const;
  // A copy that shares nothing with this dictionary, at any depth.
  InfoDictionaryRef deepCopy() const;
  std::string description() const;

 private:
  friend class InfoValue;
  void describeInto(std::string& out, int indent) const;

  std::map<std::string, InfoValue, std::less<>> entries_;
};

}  // namespace obrelle
