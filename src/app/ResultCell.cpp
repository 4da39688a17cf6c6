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

// A tooltip's text: several findings one per line, in the order they were added.
std::string tipText(const InfoValue& tip) {
  if (const InfoArrayRef lines = tip.array()) {
    std::vector<std::string> texts;
    for (const InfoValue& line : *lines) texts.push_back(textOf(line));
    return componentsJoinedByString(texts, "\n");
  }
  return textOf(tip);
}

// A file's slices, "x86_64, arm64"; for a library that only some slices list, those ("arm64
// only"); none when the item names none.
std::optional<std::string> architecturesText(const InfoDictionary& item) {
  const bool onlySome = !item.contains(key::kArchitectures);
  const InfoArrayRef names = item.arrayForKey(onlySome ? key::kOnlyArchitectures : key::kArchitectures);
  if (!names || names->empty()) return std::nullopt;
  std::vector<std::string> texts;
  for (const InfoValue& name : *names) texts.push_back(textOf(name));
  return componentsJoinedByString(texts, ", ") + (onlySome ? " only" : "");
}

// The worst finding's text, or none.
const InfoValue* worstFinding(const InfoDictionary& item) {
  const Severity worst = severityOfItem(item);
  return worst == Severity::None ? nullptr : item.objectForKey(severityKey(worst));
}

}  // namespace

CellLook cellLook(const InfoDictionary& item) {
  CellLook cell;
  cell.controlSize = CellLook::ControlSize::Small;
  // On the red and orange backgrounds the text takes a colour of its own that stays
  // readable: white on red, black on orange.
  if (item.objectForKey(key::kError)) {
    cell.drawsBackground = true;
    cell.backgroundColor = kErrorColor;
    cell.textColor = QColor(Qt::white);
  } else if (item.objectForKey(key::kWarning)) {
    cell.drawsBackground = true;
    cell.backgroundColor = kWarningColor;
    cell.textColor = kBlackColor;
  } else {
    cell.textColor = item.objectForKey(key::kComment) ? kCommentColor : kBlackColor;
    // Every comment code is the one of a system library not checked.
    if (const InfoValue* codes = item.objectForKey(findingCodesKey(Severity::Comment))) {
      auto notChecked = [](const InfoValue& code) {
        return code.string() && *code.string() == code::kSystemNotChecked;
      };
      const InfoArrayRef list = codes->array();
      cell.notChecked = list ? std::all_of(list->begin(), list->end(), notChecked) : notChecked(*codes);
    }
  }
  return cell;
}

const InfoValue* cellValue(std::string_view column, const InfoDictionary& item) { return item.valueForKeyPath(column); }

namespace {

// A signature made with a certificate: its name, and whether its chain verifies and it has a
// secure timestamp, which decide whether it is good for distribution. None for the others,
// and for a universal file's summary of its slices.
std::optional<std::string> signerText(const InfoDictionary& item) {
  const InfoDictionaryRef signature = item.dictionaryForKey(key::kSignature);
  const std::string* authority = signature ? signature->stringForKey("authority") : nullptr;
  const std::string* summary = signature ? signature->stringForKey("summary") : nullptr;
  if (!authority || !summary || *authority != *summary) return std::nullopt;
  const InfoValue* verified = signature->objectForKey("chainVerified");
  std::string text = displayText(*authority);
  if (!verified || !verified->boolean() || !*verified->boolean()) text += ", not verified";
  text += signature->stringForKey("timestamp") ? ", timestamped" : ", no timestamp";
  return text;
}

}  // namespace

std::optional<std::string> cellDisplayName(std::string_view column, const InfoDictionary& item) {
  if (column == "architectures") return architecturesText(item);
  if (column == "signature.summary") return signerText(item);
  if (column != "header.cputype" && column != "header.filetype") return std::nullopt;
  const InfoDictionaryRef header = item.dictionaryForKey(key::kHeader);
  const std::string* number = header ? header->stringForKey(column.substr(7)) : nullptr;
  if (number == nullptr) return std::nullopt;
  if (column == "header.filetype") return fileTypeName(*number);
  // A universal file's CPU is every slice's, Apple silicon's first: the header is only the
  // slice that was listed, which is not the one every Mac loads.
  if (const InfoArrayRef slices = item.arrayForKey(key::kArchitectures); slices && slices->size() > 1) {
    std::vector<std::string> names;
    for (const InfoValue& name : *slices) names.push_back(textOf(name));
    std::stable_partition(names.begin(), names.end(),
                          [](const std::string& name) { return name.starts_with("arm64"); });
    return componentsJoinedByString(names, ", ");
  }
  const std::string* subtype = header->stringForKey("cpusubtype");
  return cpuTypeName(*number, subtype ? std::string_view(*subtype) : std::string_view());
}

// On the path column a file row tells its header, on the attributes columns its attributes;
// elsewhere, and on library rows, the worst findings and how a library was found.
namespace {

// A signature as its tooltip shows it: the kind and signer, identifier, flags, entitlements,
// the times and the certificate chain.
std::vector<std::string> signatureLines(const InfoDictionary& signature) {
  std::vector<std::string> lines;
  const std::pair<const char*, const char*> fields[] = {{"signature: ", "summary"},
                                                        {"identifier: ", "identifier"},
                                                        {"flags: ", "flags"},
                                                        {"entitlements: ", "entitlements"},
                                                        {"signed at: ", "signingTime"},
                                                        {"timestamp: ", "timestamp"},
                                                        {"chain: ", "chain"}};
  for (const auto& [label, key] : fields)
    if (const auto values = signature.stringsForKey(key); !values.empty())
      lines.push_back(label + displayText(componentsJoinedByString(values, ", ")));
  if (const InfoValue* verified = signature.objectForKey("chainVerified"); verified && verified->boolean())
    lines.push_back(*verified->boolean() ? "the chain verifies to Apple's root" : "the chain does not verify");
  return lines;
}

}  // namespace

std::optional<std::string> cellToolTip(std::string_view column, const InfoDictionary& item) {
  std::vector<std::string> lines;
  const InfoValue* tip = nullptr;
  if (column.starts_with("attributes")) {
    if (const InfoDictionaryRef attributes = item.dictionaryForKey(key::kAttributes)) {
      lines.push_back(attributesText(*attributes));
      tip = item.objectForKey(key::kAttributes);
    }
  }
  if (column.starts_with(key::kSignature)) {
    if (const InfoDictionaryRef signature = item.dictionaryForKey(key::kSignature)) {
      lines = signatureLines(*signature);
      tip = item.objectForKey(key::kSignature);
    }
  }
  if (column.ends_with("path")) {
    tip = item.objectForKey(key::kHeader);
    if (tip != nullptr) lines.push_back(tipText(*tip));
  }
  if (tip == nullptr) {
    // A named number says which number it is.
    if (const InfoValue* number = item.valueForKeyPath(column); number && cellDisplayName(column, item))
      lines.push_back(std::string(column == "header.cputype" ? "CPU type " : "file type ") + textOf(*number));
    if (const InfoValue* finding = worstFinding(item)) lines.push_back(tipText(*finding));
    // A library row also says how the library was found, or where it was looked for.
    for (const std::string& note : resolutionNotes(item)) lines.push_back(displayText(note));
  }
  if (lines.empty()) return std::nullopt;
  return componentsJoinedByString(lines, "\n");
}

}  // namespace obrelle
