#include "foundation/InfoValue.h"

#include <charconv>
#include <cmath>
#include <ctime>

namespace obrelle {

namespace {

// Characters that the platform's text form leaves unquoted.
bool isBareCharacter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
}

void describeString(std::string& out, const std::string& text) {
  bool bare = !text.empty();
  for (char c : text) bare = bare && isBareCharacter(static_cast<unsigned char>(c));
  if (bare) {
    out += text;
    return;
  }
  out += '"';
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  out += '"';
}

std::string describeDate(const InfoDate& date) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char buffer[40];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S +0000", &utc);
  return buffer;
}

void indentInto(std::string& out, int indent) { out.append(static_cast<std::size_t>(indent) * 4, ' '); }

}  // namespace

// ---- InfoNumber ----

double InfoNumber::asDouble() const {
  return std::visit([](auto n) { return static_cast<double>(n); }, value);
}

std::uint64_t InfoNumber::asUnsigned() const {
  if (auto u = std::get_if<std::uint64_t>(&value)) return *u;
  if (auto i = std::get_if<std::int64_t>(&value)) return *i < 0 ? 0 : static_cast<std::uint64_t>(*i);
  const double d = std::get<double>(value);
  return (std::isnan(d) || d <= 0) ? 0 : static_cast<std::uint64_t>(d);
}

std::string InfoNumber::description() const {
  char buffer[64];
  auto result = std::visit([&](auto n) { return std::to_chars(buffer, buffer + sizeof buffer, n); }, value);
  return std::string(buffer, result.ptr);
}

bool InfoNumber::operator==(const InfoNumber& other) const {
  const bool integral = !std::holds_alternative<double>(value);
  const bool otherIntegral = !std::holds_alternative<double>(other.value);
  if (integral && otherIntegral) {
    auto sign = [](const InfoNumber& n) {
      auto i = std::get_if<std::int64_t>(&n.value);
      return i != nullptr && *i < 0;
    };
    if (sign(*this) != sign(other)) return false;
    if (sign(*this)) return std::get<std::int64_t>(value) == std::get<std::int64_t>(other.value);
    return asUnsigned() == other.asUnsigned();
  }
  return asDouble() == other.asDouble();
}

// ---- InfoValue ----

InfoValue::InfoValue(std::string text) : storage_(std::move(text)) {}
InfoValue::InfoValue(const char* text) : storage_(std::string(text)) {}
InfoValue::InfoValue(InfoNumber number) : storage_(number) {}
InfoValue::InfoValue(bool flag) : storage_(flag) {}
InfoValue::InfoValue(InfoDate date) : storage_(date) {}
InfoValue::InfoValue(InfoArrayRef array) : storage_(array ? std::move(array) : InfoArray::make()) {}
InfoValue::InfoValue(InfoDictionaryRef dictionary)
    : storage_(dictionary ? std::move(dictionary) : InfoDictionary::make()) {}

InfoValue::Kind InfoValue::kind() const { return static_cast<Kind>(storage_.index()); }

const std::string* InfoValue::string() const { return std::get_if<std::string>(&storage_); }
const InfoNumber* InfoValue::number() const { return std::get_if<InfoNumber>(&storage_); }
const bool* InfoValue::boolean() const { return std::get_if<bool>(&storage_); }
const InfoDate* InfoValue::date() const { return std::get_if<InfoDate>(&storage_); }

InfoArrayRef InfoValue::array() const {
  auto p = std::get_if<InfoArrayRef>(&storage_);
  return p ? *p : nullptr;
}

InfoDictionaryRef InfoValue::dictionary() const {
  auto p = std::get_if<InfoDictionaryRef>(&storage_);
  return p ? *p : nullptr;
}

bool InfoValue::operator==(const InfoValue& other) const {
  if (kind() != other.kind()) return false;
  if (auto a = array()) return *a == *other.array();
  if (auto d = dictionary()) return *d == *other.dictionary();
  return storage_ == other.storage_;
}

InfoValue InfoValue::deepCopy() const {
  if (auto a = array()) return InfoValue(a->deepCopy());
  if (auto d = dictionary()) return InfoValue(d->deepCopy());
  return *this;
}

std::string InfoValue::description() const {
  std::string out;
  describeInto(out, 0);
  return out;
}

void InfoValue::describeInto(std::string& out, int indent) const {
  switch (kind()) {
    case Kind::String:
      describeString(out, *string());
      break;
    case Kind::Number:
      out += number()->description();
      break;
    case Kind::Boolean:
      out += *boolean() ? "1" : "0";
      break;
    case Kind::Date:
      out += describeDate(*date());
      break;
    case Kind::Array:
      array()->describeInto(out, indent);
      break;
    case Kind::Dictionary:
      dictionary()->describeInto(out, indent);
      break;
  }
}

// ---- InfoArray ----

InfoArrayRef InfoArray::deepCopy() const {
  auto copy = make();
  copy->values_.reserve(values_.size());
  for (const auto& v : values_) copy->values_.push_back(v.deepCopy());
  return copy;
}

std::string InfoArray::description() const {
  std::string out;
  describeInto(out, 0);
  return out;
}

void InfoArray::describeInto(std::string& out, int indent) const {
  out += "(\n";
  for (std::size_t i = 0; i < values_.size(); ++i) {
    indentInto(out, indent + 1);
    values_[i].describeInto(out, indent + 1);
    out += i + 1 < values_.size() ? ",\n" : "\n";
  }
  indentInto(out, indent);
  out += ')';
}

// ---- InfoDictionary ----

bool InfoDictionary::contains(std::string_view key) const { return entries_.find(key) != entries_.end(); }

const InfoValue* InfoDictionary::objectForKey(std::string_view key) const {
  auto found = entries_.find(key);
  return found == entries_.end() ? nullptr : &found->second;
}

const std::string* InfoDictionary::stringForKey(std::string_view key) const {
  const InfoValue* v = objectForKey(key);
  return v ? v->string() : nullptr;
}

InfoArrayRef InfoDictionary::arrayForKey(std::string_view key) const {
  const InfoValue* v = objectForKey(key);
  return v ? v->array() : nullptr;
}

std::vector<std::string> InfoDictionary::stringsForKey(std::string_view key) const {
  std::vector<std::string> texts;
  const InfoValue* value = objectForKey(key);
  if (value == nullptr) return texts;
  if (const InfoArrayRef list = value->array()) {
    for (const InfoValue& v : *list) texts.push_back(v.string() ? *v.string() : v.description());
  } else {
    texts.push_back(value->string() ? *value->string() : value->description());
  }
  return texts;
}

std::size_t InfoDictionary::countForKey(std::string_view key) const {
  const InfoValue* value = objectForKey(key);
  if (value == nullptr) return 0;
  const InfoArrayRef list = value->array();
  return list ? list->size() : 1;
}

InfoDictionaryRef InfoDictionary::dictionaryForKey(std::string_view key) const {
  const InfoValue* v = objectForKey(key);
  return v ? v->dictionary() : nullptr;
}

const InfoValue* InfoDictionary::valueForKeyPath(std::string_view keyPath) const {
  const InfoDictionary* current = this;
  for (;;) {
    const auto dot = keyPath.find('.');
    const InfoValue* value = current->objectForKey(keyPath.substr(0, dot));
    if (dot == std::string_view::npos || value == nullptr) return value;
    const InfoDictionaryRef next = value->dictionary();
    if (!next) return nullptr;
    current = next.get();
    keyPath.remove_prefix(dot + 1);
  }
}

void InfoDictionary::setObject(InfoValue value, std::string key) {
  entries_.insert_or_assign(std::move(key), std::move(value));
}

void InfoDictionary::removeObjectForKey(std::string_view key) {
  auto found = entries_.find(key);
  if (found != entries_.end()) entries_.erase(found);
}

void InfoDictionary::takeValuesFromDictionary(const InfoDictionary& other) {
  for (const auto& [key, value] : other.entries_) entries_.insert_or_assign(key, value);
}

InfoDictionaryRef InfoDictionary::shallowCopy() const {
  auto copy = make();
  copy->entries_ = entries_;
  return copy;
}

InfoDictionaryRef InfoDictionary::deepCopy() const {
  auto copy = make();
  for (const auto& [key, value] : entries_) copy->entries_.emplace(key, value.deepCopy());
  return copy;
}

std::string InfoDictionary::description() const {
  std::string out;
  describeInto(out, 0);
  return out;
}

void InfoDictionary::describeInto(std::string& out, int indent) const {
  out += "{\n";
  for (const auto& [key, value] : entries_) {
    indentInto(out, indent + 1);
    describeString(out, key);
    out += " = ";
    value.describeInto(out, indent + 1);
    out += ";\n";
  }
  indentInto(out, indent);
  out += '}';
}

}  // namespace obrelle
