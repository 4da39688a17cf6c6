#include "app/FileFacts.h"

#include <QStringList>

#include "app/DisplayString.h"
#include "app/MachONames.h"
#include "foundation/PathString.h"
#include "foundation/Records.h"
#include "foundation/VornakPosixPermissionsFormatter.h"

namespace obrelle {

namespace {

QString escaped(const std::string& bytes) { return displayString(bytes).toHtmlEscaped(); }

QString joined(const std::vector<std::string>& values, const char* separator = ", ") {
  return escaped(componentsJoinedByString(values, separator));
}

QString line(const QString& title, const QString& value) {
  return QStringLiteral("<p><i>%1</i> %2</p>").arg(title.toHtmlEscaped(), value);
}

QString headerHtml(const InfoDictionary& record) {
  QString html;
  const InfoDictionaryRef header = record.dictionaryForKey(key::kHeader);
  if (!header) return html;
  const std::string* filetype = header->stringForKey("filetype");
  if (const auto name = filetype ? fileTypeName(*filetype) : std::nullopt) html += line("File type:", escaped(*name));
  std::vector<std::string> cpus = record.stringsForKey(key::kArchitectures);
  if (cpus.empty())
    if (const std::string* cputype = header->stringForKey("cputype")) {
      const std::string* subtype = header->stringForKey("cpusubtype");
      cpus.push_back(cpuTypeName(*cputype, subtype ? *subtype : std::string()).value_or(*cputype));
    }
  if (!cpus.empty()) html += line(cpus.size() == 1 ? "CPU:" : "CPUs:", joined(cpus));
  if (const std::string* flags = header->stringForKey("flags"))
    if (const auto names = headerFlagNames(*flags))
      html += line("Flags:", names->empty() ? QStringLiteral("none") : joined(*names));
  return html;
}

// "macos 10.13, SDK 14.0" for one slice's values; empty when they hold none.
QString versionsText(const InfoDictionary& values) {
  QStringList parts;
  const std::vector<std::string> platforms = values.stringsForKey(key::kPlatform);
  const std::vector<std::string> minimums = values.stringsForKey(key::kMinos);
  const std::vector<std::string> sdks = values.stringsForKey(key::kSdk);
  if (!platforms.empty()) parts << joined(platforms, " and ");
  if (!minimums.empty()) parts << QStringLiteral("minimum %1").arg(joined(minimums, " and "));
  if (!sdks.empty()) parts << QStringLiteral("SDK %1").arg(joined(sdks, " and "));
  return parts.join(QStringLiteral(", "));
}

// Each slice's platform, minimum system and SDK: a universal file's under "slices", by
// architecture; a thin file's are the record's own.
QString platformsHtml(const InfoDictionary& record) {
  QString html;
  const InfoDictionaryRef slices = record.dictionaryForKey(key::kSlices);
  if (slices && slices->size() > 1) {
    for (const auto& [architecture, value] : *slices)
      if (const InfoDictionaryRef values = value.dictionary())
        if (const QString text = versionsText(*values); !text.isEmpty())
          html += line(QStringLiteral("Platform (%1):").arg(displayString(architecture)), text);
    return html;
  }
  if (const QString text = versionsText(record); !text.isEmpty()) html += line("Platform:", text);
  return html;
}

QString permissionsHtml(const InfoDictionary& record) {
  const InfoDictionaryRef attributes = record.dictionaryForKey(key::kAttributes);
  const InfoValue* bits = attributes ? attributes->objectForKey("NSFilePosixPermissions") : nullptr;
  if (bits == nullptr) return {};
  QString text = escaped(VornakPosixPermissionsFormatter().stringForObjectValue(bits));
  if (const std::string* owner = attributes->stringForKey("NSFileOwnerAccountName"))
    text += QStringLiteral(", owner %1").arg(escaped(*owner));
  if (const std::string* group = attributes->stringForKey("NSFileGroupOwnerAccountName"))
    text += QStringLiteral(", group %1").arg(escaped(*group));
  return line("Permissions:", text);
}

// The signature's kind and signer, identifier, flags and entitlements, when they were read.
QString signatureHtml(const InfoDictionary& record) {
  const InfoDictionaryRef signature = record.dictionaryForKey(key::kSignature);
  if (!signature) return {};
  QString html;
  if (const std::string* summary = signature->stringForKey("summary")) html += line("Signature:", escaped(*summary));
  if (const std::string* identifier = signature->stringForKey("identifier"))
    html += line("Identifier:", escaped(*identifier));
  if (const auto flags = signature->stringsForKey("flags"); !flags.empty())
    html += line("Signature flags:", joined(flags));
  if (const auto keys = signature->stringsForKey("entitlements"); !keys.empty())
    html += line("Entitlements:", joined(keys));
  if (const std::string* time = signature->stringForKey("signingTime")) html += line("Signed at:", escaped(*time));
  if (const InfoValue* verified = signature->objectForKey("chainVerified"); verified && verified->boolean()) {
    const std::string* timestamp = signature->stringForKey("timestamp");
    html += line("Secure timestamp:", timestamp ? escaped(*timestamp) : QStringLiteral("none"));
    const QString chain = joined(signature->stringsForKey("chain"));
    html += line("Certificate chain:", (chain.isEmpty() ? QString() : chain + QStringLiteral("; ")) +
                                           (*verified->boolean() ? QStringLiteral("verifies to Apple's root")
                                                                 : QStringLiteral("does not verify")));
  }
  if (const std::string* problem = signature->stringForKey("signerProblem"))
    html += line("CMS signature:", escaped(*problem));
  return html;
}

QString rpathsHtml(const InfoDictionary& record) {
  const std::vector<std::string> rpaths = record.stringsForKey(key::kRpaths);
  return rpaths.empty() ? QString() : line("Run paths:", joined(rpaths, "; "));
}

}  // namespace

QString fileFactsHtml(const InfoDictionary& record) {
  return headerHtml(record) + platformsHtml(record) + permissionsHtml(record) + signatureHtml(record) +
         rpathsHtml(record);
}

}  // namespace obrelle
