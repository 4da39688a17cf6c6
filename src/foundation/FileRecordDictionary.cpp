/*
 * Turns a typed file record into a nested dictionary. One pass writes the plain facts, then the
 * libraries, the listed slice and the findings are added by the same small builders that other
 * callers can use on a dictionary of their own. An optional that is not set leaves its key out, so
 * a reader can tell "not known" from "known and empty". The code keeps no state between calls;
 * each builder makes a new dictionary or writes into the one it is given.
 */
#include "foundation/FileRecordDictionary.h"

namespace obrelle {

InfoArrayRef stringArray(const std::vector<std::string>& strings) {
  auto array = InfoArray::make();
  for (const std::string& s : strings) array->append(s);
  return array;
}

// A zippered library names two platforms: each key then holds a list, in the same order.
void addBuildVersions(InfoDictionary& into, const std::vector<BuildVersion>& versions) {
  for (const BuildVersion& version : versions) {
    // addObject, not setObject: the second pass must add to the key, so that entry n under each of
    // the three keys belongs to the same build version.
    into.addObject(version.platform, key::kPlatform);
    into.addObject(version.minos, key::kMinos);
    into.addObject(version.sdk, key::kSdk);
  }
}

InfoDictionaryRef libraryEntryDictionary(const LibraryEntry& entry) {
  auto dictionary = InfoDictionary::make();
  dictionary->setObject(entry.installName, key::kPath);
  dictionary->setObject(entry.currentVersion, key::kVersion);
  dictionary->setObject(entry.compatibilityVersion, key::kCompatibility);
  // These fields are written after the three fixed keys and under their own names, so one named
  // like a fixed key lands on that key.
  entry.loadCommandFields.forEach([&](std::string_view field, std::string_view value) {
    dictionary->setObject(std::string(value), std::string(field));
  });
  return dictionary;
}

InfoDictionaryRef headerDictionary(const MachHeader& header) {
  auto dictionary = InfoDictionary::make();
  auto put = [&](const std::optional<ListedNumber>& field, const char* name) {
    if (field) dictionary->setObject(field->text, name);
  };
  put(header.cputype, "cputype");
  put(header.cpusubtype, "cpusubtype");
  put(header.filetype, "filetype");
  put(header.flags, "flags");
  return dictionary;
}

InfoDictionaryRef ignoredFindingDictionary(const Finding& finding) {
  auto dictionary = InfoDictionary::make();
  dictionary->setObject(std::string(severityKey(finding.severity)), "severity");
  dictionary->setObject(finding.code, "code");
  dictionary->setObject(finding.text, "text");
  return dictionary;
}

void addFindings(InfoDictionary& into, const std::vector<Finding>& findings) {
  for (const Finding& finding : findings)
    if (!finding.ignored && !finding.inBaseline) addFinding(into, finding.severity, finding.code, finding.text);
  // Set aside as an ignore rule or a baseline sets them aside: worst first, each severity's in order.
  for (const auto& [put, listKey] :
       {std::pair{&Finding::ignored, key::kIgnored}, {&Finding::inBaseline, key::kInBaseline}}) {
    // Made only at the first match, so a record with nothing set aside has no such key, not an
    // empty list.
    InfoArrayRef list;
    for (const Severity severity : kFindingSeverities)
      for (const Finding& finding : findings) {
        // A finding with both marks passes once for each and is listed under both keys.
        if (finding.severity != severity || !(finding.*put)) continue;
        if (!list) {
          list = InfoArray::make();
          // The array goes in while still empty, and the later appends reach it through the shared
          // reference.
          into.setObject(list, listKey);
        }
        list->append(ignoredFindingDictionary(finding));
      }
  }
}

void addRecordFacts(InfoDictionary& d, const FileRecord& record) {
  d.setObject(record.path, key::kPath);
  // A list that is set but empty still gets its key, with an empty array.
  if (record.architectures) d.setObject(stringArray(*record.architectures), key::kArchitectures);
  if (record.missingArchitecture) d.setObject(*record.missingArchitecture, key::kMissingArchitecture);
  if (record.header) d.setObject(headerDictionary(*record.header), key::kHeader);
  if (record.id) d.setObject(*record.id, key::kId);
  if (record.version) d.setObject(*record.version, key::kVersion);
  if (record.compatibility) d.setObject(*record.compatibility, key::kCompatibility);
  if (record.objcFlags) {
    auto objc = InfoDictionary::make();
    objc->setObject(*record.objcFlags, "flags");
    d.setObject(objc, key::kObjc);
  }
  if (record.rpaths) d.setObject(stringArray(*record.rpaths), key::kRpaths);
  addBuildVersions(d, record.buildVersions);
  if (record.attributes) d.setObject(attributesDictionary(*record.attributes), key::kAttributes);
  if (record.isExecutable) d.setObject(*record.isExecutable, key::kIsExecutable);
}

InfoDictionaryRef recordDictionary(const FileRecord& record) {
  auto dictionary = InfoDictionary::make();
  InfoDictionary& d = *dictionary;
  addRecordFacts(d, record);
  if (record.libraries) {
    auto libraries = InfoArray::make();
    for (const LibraryEntry& entry : *record.libraries) libraries->append(libraryEntryDictionary(entry));
    d.setObject(libraries, key::kLibraries);
  }
  if (record.listedSlice) {
    auto versions = InfoDictionary::make();
    addBuildVersions(*versions, record.listedSlice->buildVersions);
    auto slices = InfoDictionary::make();
    // Nested one level deeper than the record's own versions: an arm64 slice gives slices, then
    // arm64, then its platform, minos and sdk.
    slices->setObject(versions, record.listedSlice->architecture);
    d.setObject(slices, key::kSlices);
  }
  addFindings(d, record.findings);
  return dictionary;
}

}  // namespace obrelle
