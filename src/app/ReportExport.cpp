#include "app/ReportExport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include "foundation/DisplayText.h"
#include "foundation/Exception.h"
#include "report/ProgramsReport.h"
#include "report/TextReport.h"

namespace obrelle {

namespace {

// The report's JSON ends with its top-level object's "}"; the filter goes in as the last key,
// so the rest stays byte for byte what obrelle-report writes.
std::string withFilterKey(std::string json, const ShownFilter& filter) {
  QJsonObject object{{QStringLiteral("text"), filter.text}, {QStringLiteral("findingsOnly"), filter.findingsOnly}};
  if (!filter.hiddenSeverities.empty()) {
    QJsonArray hidden;
    for (const std::string& severity : filter.hiddenSeverities) hidden.append(QString::fromStdString(severity));
    object.insert(QStringLiteral("hidden"), hidden);
  }
  const std::string value = QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
  const std::string end = "\n}\n";
  if (!json.ends_with(end)) throw InternalInconsistency("the report's JSON does not end with its top-level object");
  json.replace(json.size() - end.size(), end.size(), ",\n  \"filter\": " + value + end);
  return json;
}

}  // namespace

std::string filterLine(const ShownFilter& filter) {
  std::vector<std::string> parts;
  if (!filter.text.isEmpty()) parts.push_back("\"" + displayText(filter.text.toStdString()) + "\"");
  if (filter.findingsOnly) parts.emplace_back("only rows with findings");
  if (!filter.hiddenSeverities.empty()) {
    std::string hidden = "hidden: ";
    for (const std::string& severity : filter.hiddenSeverities)
      hidden += (&severity == &filter.hiddenSeverities.front() ? "" : ", ") + severity;
    parts.push_back(std::move(hidden));
  }
  std::string line = "filter: ";
  for (const std::string& part : parts) line += (&part == &parts.front() ? "" : ", ") + part;
  return line;
}

void writeReport(const ShownWalk& shown, const std::vector<std::string>& programPaths, const std::string& path,
                 ReportFormat format, const ShownFilter& filter) {
  std::string text;
  if (format == ReportFormat::Json) {
    text = report::programsReport({{programPaths, &shown}}, report::Rendering::Json, false);
    if (filter.isActive()) text = withFilterKey(std::move(text), filter);
  } else {
    text = (filter.isActive() ? filterLine(filter) + "\n" : std::string()) + report::textReport(shown);
  }
  QSaveFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), static_cast<qint64>(text.size())) < 0 ||
      !file.commit())
    throw PlatformException("NSInvalidArgumentException",
                            "could not write " + displayText(path) + ": " + file.errorString().toStdString());
}

ReportFormat reportFormatFor(const QString& chosen, bool textFilterChosen) {
  if (chosen.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive)) return ReportFormat::Text;
  if (chosen.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive)) return ReportFormat::Json;
  return textFilterChosen ? ReportFormat::Text : ReportFormat::Json;
}

}  // namespace obrelle
