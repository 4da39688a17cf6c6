#include "app/FileFacts.h"

#include <QStringList>

#include <algorithm>

#include "app/DisplayString.h"
#include "app/MachONames.h"
#include "foundation/PathString.h"
#include "foundation/Records.h"
#include "foundation/VornakPosixPermissionsFormatter.h"
#include "inspection/CodeSignatureCheck.h"

namespace obrelle {

namespace {

QString escaped(const std::string& bytes) { return displayString(bytes).toHtmlEscaped(); }

QString joined(const std::vector<std::string>& values, const char* separator = ", ") {
  return escaped(componentsJoinedByString(values, separator));
}

QString line(const QString& title, const QString& value) {
  return QStringLiteral("<p><i>%1</i> %2</p>").arg(title.toHtmlEscaped(), value);
}

QString headerHtml(const FileRecord& record) {
  QString html;
  if (!record.header) return html;
  const MachHeader& header = *record.header;
  if (const auto name = header.filetype ? fileTypeName(header.filetype->text) : std::nullopt)
    html += line("File type:", escaped(*name));
  std::vector<std::string> cpus = record.architectures.value_or(std::vector<std::string>());
  if (cpus.empty() && header.cputype) {
    const std::string& cputype = header.cputype->text;
    cpus.push_back(cpuTypeName(cputype, header.cpusubtype ? header.cpusubtype->text : std::string()).value_or(cputype));
  }
  if (!cpus.empty()) html += line(cpus.size() == 1 ? "CPU:" : "CPUs:", joined(cpus));
  if (header.flags)
    if (const auto names = headerFlagNames(header.flags->text))
      html += line("Flags:", names->empty() ? QStringLiteral("none") : joined(*names));
  return html;
}

// "macos 10.13, SDK 14.0" for one slice's values; empty when they hold none.
QString versionsText(const std::vector<BuildVersion>& versions) {
  QStringList parts;
  std::vector<std::string> platforms, minimums, sdks;
  for (const BuildVersion& version : versions) {
    platforms.push_back(version.platform);
    minimums.push_back(version.minos);
    sdks.push_back(version.sdk);
  }
  if (!platforms.empty()) parts << joined(platforms, " and ");
  if (!minimums.empty()) parts << QStringLiteral("minimum %1").arg(joined(minimums, " and "));
  if (!sdks.empty()) parts << QStringLiteral("SDK %1").arg(joined(sdks, " and "));
  return parts.join(QStringLiteral(", "));
}

// Each slice's platform, minimum system and SDK: a universal file's by architecture, in the
// order of their names; a thin file's are the record's own.
QString platformsHtml(const WalkedFile& file) {
  QString html;
  if (file.slices.size() > 1) {
    std::vector<const WalkedSlice*> slices;
    for (const WalkedSlice& slice : file.slices) slices.push_back(&slice);
    std::stable_sort(slices.begin(), slices.end(),
                     [](const WalkedSlice* a, const WalkedSlice* b) { return a->architecture < b->architecture; });
    for (const WalkedSlice* slice : slices)
      if (const QString text = versionsText(slice->buildVersions); !text.isEmpty())
        html += line(QStringLiteral("Platform (%1):").arg(displayString(slice->architecture)), text);
    return html;
  }
  if (const QString text = versionsText(file.record->buildVersions); !text.isEmpty()) html += line("Platform:", text);
  return html;
}

QString permissionsHtml(const FileRecord& record) {
  if (!record.attributes) return {};
  const FileAttributes& attributes = *record.attributes;
  const InfoValue bits = InfoValue::unsignedInteger(attributes.posixPermissions);
  QString text = escaped(VornakPosixPermissionsFormatter().stringForObjectValue(&bits));
  if (attributes.ownerName) text += QStringLiteral(", owner %1").arg(escaped(*attributes.ownerName));
  if (attributes.groupName) text += QStringLiteral(", group %1").arg(escaped(*attributes.groupName));
  return line("Permissions:", text);
}

// The signature's kind and signer, identifier, flags and entitlements, when they were read.
QString signatureHtml(const WalkedFile& file) {
  if (!file.signature) return {};
  const SignatureSummary& signature = *file.signature;
  const SignatureSummary::Signer* signer = signature.signer.get();
  QString html = line("Signature:", escaped(signature.summary));
  if (!signature.identifier.empty()) html += line("Identifier:", escaped(signature.identifier));
  if (const auto flags = signatureFlagNames(signature.flags); !flags.empty())
    html += line("Signature flags:", joined(flags));
  if (!signature.entitlements.empty()) html += line("Entitlements:", joined(signature.entitlements));
  if (signer && signer->problem.empty()) {
    if (signer->signingTime) html += line("Signed at:", escaped(*signer->signingTime));
    html += line("Secure timestamp:", signer->timestamp ? escaped(*signer->timestamp) : QStringLiteral("none"));
    const QString chain = joined(signer->chain);
    html += line("Certificate chain:", (chain.isEmpty() ? QString() : chain + QStringLiteral("; ")) +
                                           (signer->chainVerified ? QStringLiteral("verifies to Apple's root")
                                                                  : QStringLiteral("does not verify")));
  }
  if (signer && !signer->problem.empty()) html += line("CMS signature:", escaped(signer->problem));
  return html;
}

QString rpathsHtml(const FileRecord& record, const ShownWalk& walk) {
  if (!record.rpaths || record.rpaths->empty()) return {};
  std::vector<std::string> rpaths;
  for (const std::string& rpath : *record.rpaths) rpaths.push_back(walk.shown(rpath));
  return line("Run paths:", joined(rpaths, "; "));
}

}  // namespace

QString fileFactsHtml(const WalkedFile& file, const ShownWalk& walk) {
  if (!file.record) return {};
  const FileRecord& record = *file.record;
  return headerHtml(record) + platformsHtml(file) + permissionsHtml(record) + signatureHtml(file) +
         rpathsHtml(record, walk);
}

}  // namespace obrelle
