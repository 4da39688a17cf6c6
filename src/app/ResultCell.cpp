#include "app/ResultCell.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "analysis/LibraryResolution.h"
#include "app/MachONames.h"
#include "foundation/DisplayText.h"
#include "foundation/PathString.h"
#include "foundation/Records.h"
#include "foundation/VornakPosixPermissionsFormatter.h"

namespace obrelle {

namespace {

const QColor kWarningColor = QColor::fromRgbF(1.0f, 0.5f, 0.0f);
const QColor kErrorColor = QColor::fromRgbF(1.0f, 0.0f, 0.0f);
const QColor kCommentColor = QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3);
const QColor kBlackColor = QColor::fromRgbF(0.0f, 0.0f, 0.0f);

// A string is a finding or a name, shown with stray bytes and controls escaped (and not
// quoted, as it would be inside a collection); anything else in its platform text form,
// whose line breaks are its layout.
std::string textOf(const InfoValue& value) {
  return value.string() ? displayText(*value.string()) : value.description();
}

// A file's attributes as a tooltip shows them: the permissions as ls writes them, with the
// octal number beside.
std::string attributesText(const InfoDictionary& attributes) {
  const InfoDictionaryRef shown = attributes.shallowCopy();
  if (const InfoValue* permissions = attributes.objectForKey("NSFilePosixPermissions");
      permissions && permissions->number()) {
    char octal[16];
    std::snprintf(octal, sizeof octal, "%04llo",
                  static_cast<unsigned long long>(permissions->number()->asUnsigned() & 07777));
    shown->setObject(VornakPosixPermissionsFormatter().stringForObjectValue(permissions) + " (" + octal + ")",
                     "NSFilePosixPermissions");
  }
  return shown->description();
}

std::string joinedTexts(const std::vector<std::string>& texts, const char* separator) {
  std::vector<std::string> shown;
  for (const std::string& text : texts) shown.push_back(displayText(text));
  return componentsJoinedByString(shown, separator);
}

// The record of the file a row shows, if it has one.
const FileRecord* recordOf(const ResultRow& row) { return row.file ? row.file->record.get() : nullptr; }

// A file's slices, "x86_64, arm64"; for a library that only some slices list, those ("arm64
// only"); none when the row names none.
std::optional<std::string> architecturesText(const ResultRow& row) {
  const FileRecord* record = recordOf(row);
  const bool onlySome = !(record && record->architectures);
  const std::vector<std::string>* names = !onlySome ? &*record->architectures
                                          : row.library && row.library->onlyArchitectures
                                              ? &*row.library->onlyArchitectures
                                              : nullptr;
  if (!names || names->empty()) return std::nullopt;
  return joinedTexts(*names, ", ") + (onlySome ? " only" : "");
}

// Whether every counted comment is of a system library not checked, and there is one.
bool onlyNotChecked(const std::vector<Finding>& findings) {
  bool any = false;
  for (const Finding& finding : findings) {
    if (!isCounted(finding) || finding.severity != Severity::Comment) continue;
    if (finding.code != code::kSystemNotChecked) return false;
    any = true;
  }
  return any;
}

}  // namespace

CellLook cellLook(const ResultRow& row) {
  CellLook cell;
  cell.controlSize = CellLook::ControlSize::Small;
  const std::vector<Finding>& findings = row.lookFindings();
  // On the red and orange backgrounds the text takes a colour of its own that stays
  // readable: white on red, black on orange.
  switch (worstSeverity(findings)) {
    case Severity::Error:
      cell.drawsBackground = true;
      cell.backgroundColor = kErrorColor;
      cell.textColor = QColor(Qt::white);
      break;
    case Severity::Warning:
      cell.drawsBackground = true;
      cell.backgroundColor = kWarningColor;
      cell.textColor = kBlackColor;
      break;
    case Severity::Comment:
      cell.textColor = kCommentColor;
      cell.notChecked = onlyNotChecked(findings);
      break;
    case Severity::None:
      cell.textColor = kBlackColor;
      break;
  }
  return cell;
}

const InfoValue* cellValue(std::string_view column, const InfoDictionary& values) {
  return values.valueForKeyPath(column);
}

namespace {

// A signature made with a certificate: its name, and whether its chain verifies and it has a
// secure timestamp, which decide whether it is good for distribution. None for the others,
// and for a universal file's summary of its slices.
std::optional<std::string> signerText(const ResultRow& row) {
  const SignatureSummary* signature = row.file ? row.file->signature.get() : nullptr;
  const SignatureSummary::Signer* signer = signature ? signature->signer.get() : nullptr;
  if (!signer || !signer->problem.empty() || signer->authority.empty() || signer->authority != signature->summary)
    return std::nullopt;
  std::string text = displayText(signer->authority);
  if (!signer->chainVerified) text += ", not verified";
  text += signer->timestamp ? ", timestamped" : ", no timestamp";
  return text;
}

}  // namespace

std::optional<std::string> cellDisplayName(std::string_view column, const ResultRow& row) {
  if (column == "architectures") return architecturesText(row);
  if (column == "signature.summary") return signerText(row);
  if (column != "header.cputype" && column != "header.filetype") return std::nullopt;
  const FileRecord* record = recordOf(row);
  const MachHeader* header = record && record->header ? &*record->header : nullptr;
  const std::optional<ListedNumber>* number =
      header ? (column == "header.filetype" ? &header->filetype : &header->cputype) : nullptr;
  if (number == nullptr || !*number) return std::nullopt;
  if (column == "header.filetype") return fileTypeName((*number)->text);
  // A universal file's CPU is every slice's, Apple silicon's first: the header is only the
  // slice that was listed, which is not the one every Mac loads.
  if (record->architectures && record->architectures->size() > 1) {
    std::vector<std::string> names;
    for (const std::string& name : *record->architectures) names.push_back(displayText(name));
    std::stable_partition(names.begin(), names.end(),
                          [](const std::string& name) { return name.starts_with("arm64"); });
    return componentsJoinedByString(names, ", ");
  }
  return cpuTypeName((*number)->text,
                     header->cpusubtype ? std::string_view(header->cpusubtype->text) : std::string_view());
}

// On the path column a file row tells its header, on the attributes columns its attributes;
// elsewhere, and on library rows, the worst findings and how a library was found.
namespace {

// A signature as its tooltip shows it: the kind and signer, identifier, flags, entitlements,
// the times and the certificate chain.
std::vector<std::string> signatureLines(const SignatureSummary& signature) {
  std::vector<std::string> lines;
  const SignatureSummary::Signer* signer =
      signature.signer && signature.signer->problem.empty() ? signature.signer.get() : nullptr;
  auto add = [&](const char* label, const std::vector<std::string>& values) {
    if (!values.empty()) lines.push_back(label + displayText(componentsJoinedByString(values, ", ")));
  };
  auto one = [](const std::string& value) { return value.empty() ? std::vector<std::string>() : std::vector{value}; };
  add("signature: ", {signature.summary});
  add("identifier: ", one(signature.identifier));
  add("flags: ", signatureFlagNames(signature.flags));
  add("entitlements: ", signature.entitlements);
  if (signer) {
    if (signer->signingTime) add("signed at: ", {*signer->signingTime});
    if (signer->timestamp) add("timestamp: ", {*signer->timestamp});
    add("chain: ", signer->chain);
    lines.push_back(signer->chainVerified ? "the chain verifies to Apple's root" : "the chain does not verify");
  }
  return lines;
}

}  // namespace

std::optional<std::string> cellToolTip(std::string_view column, const ResultRow& row, const InfoDictionary& values) {
  std::vector<std::string> lines;
  bool told = false;
  if (column.starts_with("attributes"))
    if (const InfoDictionaryRef attributes = values.dictionaryForKey(key::kAttributes)) {
      lines.push_back(attributesText(*attributes));
      told = true;
    }
  if (column.starts_with(key::kSignature))
    if (const SignatureSummary* signature = row.file ? row.file->signature.get() : nullptr) {
      lines = signatureLines(*signature);
      told = true;
    }
  if (column.ends_with("path"))
    if (const InfoValue* header = values.objectForKey(key::kHeader)) {
      lines.push_back(textOf(*header));
      told = true;
    }
  if (!told) {
    // A named number says which number it is.
    if (const FileRecord* record = recordOf(row); record && record->header && cellDisplayName(column, row)) {
      const bool cpu = column == "header.cputype";
      const std::optional<ListedNumber>& number = cpu ? record->header->cputype : record->header->filetype;
      if (number && (cpu || column == "header.filetype"))
        lines.push_back(std::string(cpu ? "CPU type " : "file type ") + displayText(number->text));
    }
    for (const std::string& text : row.worstFindingTexts()) lines.push_back(displayText(text));
    // A library row also says how the library was found, or where it was looked for.
    if (row.library)
      for (const std::string& note : resolutionNotes(*row.library, row.walk->shownName()))
        lines.push_back(displayText(note));
  }
  if (lines.empty()) return std::nullopt;
  return componentsJoinedByString(lines, "\n");
}

}  // namespace obrelle
