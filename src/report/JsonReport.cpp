#include <ctime>
#include <nlohmann/json.hpp>

#include "foundation/DisplayText.h"
#include "report/TextReport.h"

namespace obrelle::report {

namespace {

std::string iso8601(const InfoDate& date) {
  // Down to the whole second, as a clock shows it: to_time_t rounds toward zero, which puts
  // a moment before 1970 into the following second.
  const std::time_t seconds =
      static_cast<std::time_t>(std::chrono::floor<std::chrono::seconds>(date.time_since_epoch()).count());
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return buffer;
}

nlohmann::json toJson(const InfoValue& value) {
  switch (value.kind()) {
    case InfoValue::Kind::String:
      return utf8WithEscapedBytes(*value.string());
    case InfoValue::Kind::Number:
      return std::visit([](auto n) { return nlohmann::json(n); }, value.number()->value);
    case InfoValue::Kind::Boolean:
      return *value.boolean();
    case InfoValue::Kind::Date:
      return iso8601(*value.date());
    case InfoValue::Kind::Array: {
      nlohmann::json list = nlohmann::json::array();
      for (const InfoValue& v : *value.array()) list.push_back(toJson(v));
      return list;
    }
    case InfoValue::Kind::Dictionary: {
      nlohmann::json object = nlohmann::json::object();
      for (const auto& [key, v] : *value.dictionary()) object[utf8WithEscapedBytes(key)] = toJson(v);
      return object;
    }
  }
  return nullptr;
}

}  // namespace

std::string jsonReport(const InfoDictionary& deepInfo) {
  nlohmann::json root = nlohmann::json::object();
  for (const auto& [key, value] : deepInfo) root[utf8WithEscapedBytes(key)] = toJson(value);
  // Every string was made valid UTF-8 above; replacing is only a guard.
  return root.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace obrelle::report
