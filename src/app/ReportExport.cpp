#include "app/ReportExport.h"

#include <QSaveFile>

#include "foundation/DisplayText.h"
#include "foundation/Exception.h"
#include "report/ProgramsReport.h"
#include "report/TextReport.h"

namespace obrelle {

void writeReport(const InfoDictionaryRef& shown, const std::vector<std::string>& programPaths, const std::string& path,
                 ReportFormat format) {
  const std::string text = format == ReportFormat::Json
                               ? report::programsReport({{programPaths, shown}}, report::Rendering::Json, false)
                               : report::textReport(*shown);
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
