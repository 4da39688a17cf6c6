// The details pane under the outline: one row's findings, each with its severity's icon and
// its code, how it was found and what was tried, as rich text whose copied text leaves the
// icons out.
#pragma once

#include <QTextBrowser>
#include <QUrl>

#include <string>
#include <vector>

#include "analysis/TriedPaths.h"
#include "foundation/InfoValue.h"
#include "foundation/Records.h"

namespace obrelle {

class DetailsView : public QTextBrowser {
  Q_OBJECT

 public:
  using QTextBrowser::QTextBrowser;

  // Shows the record of one row; none shows nothing.
  void showRecord(const InfoDictionary* record);
  // What one row stands for: a library entry, the file it leads to, or both; and the keys
  // of the files that load that file. loader, the record that lists the entry, at loaderKey,
  // and the main executable's key tell which rule gave each path tried; any may be missing.
  struct Row {
    const InfoDictionary* entry = nullptr;
    const InfoDictionary* record = nullptr;
    std::vector<std::string> loadedBy;
    const InfoDictionary* loader = nullptr;
    std::string loaderKey;
    std::string mainExecutable;
  };
  void showRow(const Row& row);
  static QString htmlFor(const Row& row);
  // The key of the file whose "Loaded by" link url is; empty for any other url.
  static std::string fileToSelect(const QUrl& url);
  // A record's or a library entry's findings, how it was found or each path tried (one a
  // line), and the file's facts (FileFacts.h).
  static QString htmlFor(const InfoDictionary& record);
  // The code whose "Ignore This Kind Here" link url is; empty for any other url.
  static std::string codeToIgnore(const QUrl& url);
  // One finding: "error [identity]: library not at …", the code left out when there is none;
  // beneath it, why such findings are raised and how to fix them, with a link to accept them.
  static QString findingHtml(Severity severity, const Finding& finding);
  // The findings that ignore rules accepted, each on a grey line of its own.
  static QString ignoredHtml(const InfoDictionary& record);

  // The selection as plain text, without the object characters that stand for the icons.
  static QString plainTextWithoutImages(QString text);

 private:
  static QString htmlFor(const InfoDictionary& record, const std::vector<TriedPath>& tried);

 protected:
  QMimeData* createMimeDataFromSelection() const override;
};

}  // namespace obrelle
