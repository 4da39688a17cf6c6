// The details pane under the outline: one row's findings, each with its severity's icon and
// its code, how it was found and what was tried, as rich text whose copied text leaves the
// icons out.
#pragma once

#include <QTextBrowser>
#include <QUrl>

#include <string>
#include <vector>

#include "analysis/ShownWalk.h"
#include "analysis/TriedPaths.h"
#include "foundation/Records.h"

namespace obrelle {

class DetailsView : public QTextBrowser {
  Q_OBJECT

 public:
  using QTextBrowser::QTextBrowser;

  // What one row stands for: a library of a walk, the file it leads to, or both; and the
  // shown keys of the files that load that file. loader, the file that lists the library, at
  // loaderKey, and the main executable's key tell which rule gave each path tried; any may
  // be missing. Nothing is shown without walk, whose names the texts are shown by.
  struct Row {
    const ShownWalk* walk = nullptr;
    const WalkedLibrary* entry = nullptr;
    const WalkedFile* record = nullptr;
    std::vector<std::string> loadedBy;
    const WalkedFile* loader = nullptr;
    std::string loaderKey;
    std::string mainExecutable;
  };
  // The library's findings, then how it was found or each path tried (one a line); the
  // file's findings and its facts (FileFacts.h); the files that load it.
  void showRow(const Row& row);
  static QString htmlFor(const Row& row);
  // The key of the file whose "Loaded by" link url is; empty for any other url.
  static std::string fileToSelect(const QUrl& url);
  // The code whose "Ignore This Kind Here" link url is; empty for any other url.
  static std::string codeToIgnore(const QUrl& url);
  // One finding: "error [identity]: library not at …", the code left out when there is none;
  // beneath it, why such findings are raised and how to fix them, with a link to accept them.
  static QString findingHtml(Severity severity, const Finding& finding);
  // The findings that ignore rules accepted, worst first, each on a grey line of its own.
  static QString ignoredHtml(const std::vector<Finding>& findings, const ShownWalk& walk);

  // The selection as plain text, without the object characters that stand for the icons.
  static QString plainTextWithoutImages(QString text);

 protected:
  QMimeData* createMimeDataFromSelection() const override;
};

}  // namespace obrelle
