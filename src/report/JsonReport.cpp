#include <ctime>
#include <map>
#include <nlohmann/json.hpp>

#include "analysis/WalkResultDictionary.h"
#include "foundation/DisplayText.h"
#include "report/ProgramsReport.h"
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
      // n keeps the type the variant holds, so an integer is written as an integer and not widened
      // to a floating-point number.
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
  // Reached only by a kind without a case above, which is then written as null. With no default
  // label, a compiler that checks switches over enums can point out a newly added kind.
  return nullptr;
}

nlohmann::ordered_json countsObject(const FindingCounts& counts, bool withBaseline) {
  nlohmann::ordered_json object = {{"files", counts.files},
                                   {"errors", counts.errors},
                                   {"warnings", counts.warnings},
                                   {"comments", counts.comments},
                                   {"ignored", counts.ignored}};
  // Only under --baseline: a report without one keeps the shape it always had.
  if (withBaseline) object["baseline"] = counts.inBaseline;
  return object;
}

// Every string was made valid UTF-8 before; replacing is only a guard.
template <typename Json>
std::string dumped(const Json& json) {
  return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace

FindingCounts writeProgramJson(const std::vector<std::string>& shownPaths, const ShownWalk& files, bool withBaseline,
                               const std::string& indent, const TextSink& write) {
  // As dump(2) lays out the whole object, nested by indent, a file at a time.
  auto nested = [&](const std::string& text, const std::string& more) {
    std::string out;
    for (const char c : text) {
      out += c;
      if (c == '\n') out += indent + more;
    }
    return out;
  };
  auto piece = [&](const auto& json, const std::string& more) {
    std::string text = dumped(json);
    text.pop_back();
    return nested(text, more);
  };
  nlohmann::ordered_json paths = nlohmann::ordered_json::array();
  for (const std::string& path : shownPaths) paths.push_back(utf8WithEscapedBytes(path));
  write("{\n" + indent +
        "  \"mainExecutable\": " + piece(paths.empty() ? nlohmann::ordered_json() : paths.front(), "  ") + ",\n" +
        indent + "  \"paths\": " + piece(paths, "  ") + ",\n" + indent + "  \"files\": ");
  // The object's order, which is that of the keys as written; of two keys written alike the
  // later one stands, as it would in the object.
  std::map<std::string, std::string> byWrittenKey;
  for (const auto& [key, file] : files.files()) byWrittenKey[utf8WithEscapedBytes(key)] = key;
  FindingCounts counts;
  if (byWrittenKey.empty()) write("{}");
  for (auto it = byWrittenKey.begin(); it != byWrittenKey.end(); ++it) {
    const WalkedFile& file = *files.file(it->second);
    counts += findingCountsOf(file);
    write((it == byWrittenKey.begin() ? "{\n" : ",\n") + indent + "    " + piece(nlohmann::json(it->first), "    ") +
          ": " + piece(toJson(InfoValue(walkedFileDictionary(file, files.shownName()))), "    "));
  }
  if (!byWrittenKey.empty()) write("\n" + indent + "  }");
  write(",\n" + indent + "  \"counts\": " + piece(countsObject(counts, withBaseline), "  ") + "\n" + indent + "}");
  return counts;
}

std::string countsJson(const FindingCounts& counts, bool withBaseline) {
  return dumped(countsObject(counts, withBaseline));
}

}  // namespace obrelle::report
