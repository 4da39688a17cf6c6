#include "app/SystemRoot.h"

#include <QSettings>

#include <cstdlib>
#include <memory>

#include "analysis/XcrunSdk.h"
#include "app/StoredSettings.h"

namespace obrelle {

namespace {

const QString kSystemRootKey = QStringLiteral("systemRoot");
const QString kSignaturesKey = QStringLiteral("checkSignatures");
const QString kNotarizationKey = QStringLiteral("checkNotarization");

// Every walk asks for the system root; xcrun is asked once.
const std::optional<std::string>& sdkOfThisRun() {
  static const std::optional<std::string> sdk = sdkFromXcrun();
  return sdk;
}

std::optional<std::string> givenSystemRoot() {
  const QString chosen = storedSettings()->value(kSystemRootKey).toString();
  if (!chosen.isEmpty()) return chosen.toStdString();
  if (const char* fromEnvironment = std::getenv("OBRELLE_SDK"); fromEnvironment && *fromEnvironment)
    return std::string(fromEnvironment);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> systemRoot() {
  if (auto given = givenSystemRoot()) return given;
  return sdkOfThisRun();
}

std::optional<std::string> systemRootFromXcrun() {
  if (givenSystemRoot()) return std::nullopt;
  return sdkOfThisRun();
}

void keepSystemRoot(const std::optional<std::string>& root) {
  const auto settings = storedSettings();
  if (root)
    settings->setValue(kSystemRootKey, QString::fromStdString(*root));
  else
    settings->remove(kSystemRootKey);
}

bool signaturesChecked() { return storedSettings()->value(kSignaturesKey, true).toBool(); }

void keepSignaturesChecked(bool checked) { storedSettings()->setValue(kSignaturesKey, checked); }

bool notarizationChecked() { return storedSettings()->value(kNotarizationKey, false).toBool(); }

void keepNotarizationChecked(bool checked) { storedSettings()->setValue(kNotarizationKey, checked); }

}  // namespace obrelle
