/*
 * Turns what a walk found into nested dictionaries, one builder for each level: the whole result,
 * a file, and below it its libraries, slices, signatures and symbols. Facts that were not found
 * are mostly left out instead of being written as empty values, so a reader has to treat a missing
 * key as an answer too. The overloads that take a ShownName, or a ShownWalk carrying one, build
 * the same plain dictionary first and then copy it with its texts passed through that function.
 */
#include "analysis/WalkResultDictionary.h"

#include "foundation/FileRecordDictionary.h"

namespace obrelle {

namespace {

// library.entry is dereferenced unchecked, so it must be set. A library carries either where it
// was found and how, or the paths tried in vain, so the keys present tell the two cases apart.
InfoDictionaryRef libraryDictionary(const WalkedLibrary& library) {
  InfoDictionaryRef dictionary = libraryEntryDictionary(*library.entry);
  InfoDictionary& d = *dictionary;
  if (library.foundBy) {
    d.setObject(library.resolvedPath(), key::kResolvedPath);
    d.setObject(foundByText(*library.foundBy), key::kFoundBy);
  } else {
    d.setObject(stringArray(library.triedPaths), key::kTriedPaths);
  }
  addFindings(d, library.findings);
  if (library.onlyArchitectures) d.setObject(stringArray(*library.onlyArchitectures), key::kOnlyArchitectures);
  return dictionary;
}

InfoDictionaryRef symbolDictionary(const SymbolItem& item) {
  auto dictionary = InfoDictionary::make();
  dictionary->setObject(item.symbol, "symbol");
  if (item.library) dictionary->setObject(*item.library, "library");
  // Written only as true: a reader takes a missing key as not weak.
  if (item.weak) dictionary->setObject(InfoValue(true), "weak");
  if (item.architecture) dictionary->setObject(*item.architecture, "architecture");
  return dictionary;
}

InfoArrayRef symbolArray(const std::vector<SymbolItem>& items) {
  auto array = InfoArray::make();
  for (const SymbolItem& item : items) array->append(symbolDictionary(item));
  return array;
}

// A signer with a problem gets that text alone. Even chainVerified is then absent, which is not
// the same as false; without a problem it is written either way.
void addSigner(InfoDictionary& signature, const SignatureSummary::Signer& signer) {
  if (!signer.problem.empty()) {
    signature.setObject(signer.problem, "signerProblem");
    return;
  }
  if (!signer.authority.empty()) signature.setObject(signer.authority, "authority");
  if (signer.signingTime) signature.setObject(*signer.signingTime, "signingTime");
  if (signer.timestamp) signature.setObject(*signer.timestamp, "timestamp");
  signature.setObject(InfoValue(signer.chainVerified), "chainVerified");
  if (!signer.chain.empty()) signature.setObject(stringArray(signer.chain), "chain");
}

}  // namespace

InfoDictionaryRef signatureDictionary(const SignatureSummary& summary) {
  auto signature = InfoDictionary::make();
  signature->setObject(std::string(nameOfSignatureKind(summary.kind)), "kind");
  signature->setObject(summary.summary, "summary");
  if (!summary.identifier.empty()) signature->setObject(summary.identifier, "identifier");
  if (!summary.team.empty()) signature->setObject(summary.team, "team");
  if (const std::vector<std::string> flags = signatureFlagNames(summary.flags); !flags.empty())
    signature->setObject(stringArray(flags), "flags");
  if (!summary.entitlements.empty()) signature->setObject(stringArray(summary.entitlements), "entitlements");
  // The test is for presence, not for a value above zero: a count of 0 differing pages is written,
  // while a count that was never set leaves no key.
  if (summary.pages) signature->setObject(InfoValue::unsignedInteger(*summary.pages), "pages");
  if (summary.pagesDiffering)
    signature->setObject(InfoValue::unsignedInteger(*summary.pagesDiffering), "pagesDiffering");
  if (summary.signer) addSigner(*signature, *summary.signer);
  return signature;
}

// A file without a record still gets its path and its findings. An empty but present list of
// libraries, imports or exports becomes an empty array, whereas missing symbols get a key only
// when there are some.
InfoDictionaryRef walkedFileDictionary(const WalkedFile& file) {
  auto dictionary = InfoDictionary::make();
  InfoDictionary& d = *dictionary;
  if (file.record) addRecordFacts(d, *file.record);
  d.setObject(file.path(), key::kPath);
  if (file.libraries) {
    auto libraries = InfoArray::make();
    for (const WalkedLibrary& library : *file.libraries) libraries->append(libraryDictionary(library));
    d.setObject(libraries, key::kLibraries);
  }
  if (!file.slices.empty()) {
    auto slices = InfoDictionary::make();
    // Keyed by architecture, each slice with its own build versions and signature; the file's own
    // signature goes beside the slices, not among them.
    for (const WalkedSlice& slice : file.slices) {
      auto values = InfoDictionary::make();
      addBuildVersions(*values, slice.buildVersions);
      if (slice.signature) values->setObject(signatureDictionary(*slice.signature), key::kSignature);
      slices->setObject(values, slice.architecture);
    }
    d.setObject(slices, key::kSlices);
  }
  if (file.signature) d.setObject(signatureDictionary(*file.signature), key::kSignature);
  if (!file.missingSymbols.empty()) d.setObject(symbolArray(file.missingSymbols), key::kMissingSymbols);
  if (file.imports) d.setObject(symbolArray(*file.imports), key::kImports);
  if (file.exports) d.setObject(symbolArray(*file.exports), key::kExports);
  addFindings(d, file.findings);
  return dictionary;
}

InfoDictionaryRef walkResultDictionary(const WalkResult& result) {
  auto dictionary = InfoDictionary::make();
  for (const auto& [key, file] : result) dictionary->setObject(walkedFileDictionary(file), key);
  return dictionary;
}

namespace {

// Rebuilds arrays and dictionaries at every depth and leaves the value passed in unchanged;
// numbers, truth values and other kinds come back as they are. Dictionary keys go through shown as
// well, fixed ones such as "kind" included, so shown must return unchanged any text that is not to
// be replaced.
InfoValue shownValue(const InfoValue& value, const ShownName& shown) {
  if (const std::string* text = value.string()) return InfoValue(shown(*text));
  if (const InfoArrayRef array = value.array()) {
    auto copy = InfoArray::make();
    for (const InfoValue& element : *array) copy->append(shownValue(element, shown));
    return InfoValue(copy);
  }
  if (const InfoDictionaryRef dictionary = value.dictionary()) {
    auto copy = InfoDictionary::make();
    for (const auto& [key, element] : *dictionary) copy->setObject(shownValue(element, shown), shown(key));
    return InfoValue(copy);
  }
  return value;
}

}  // namespace

InfoDictionaryRef walkedFileDictionary(const WalkedFile& file, const ShownName& shown) {
  InfoDictionaryRef dictionary = walkedFileDictionary(file);
  // With no function set, the plain dictionary is returned without the cost of a copy.
  return shown ? shownValue(InfoValue(dictionary), shown).dictionary() : dictionary;
}

InfoDictionaryRef walkedLibraryDictionary(const WalkedLibrary& library, const ShownName& shown) {
  InfoDictionaryRef dictionary = libraryDictionary(library);
  return shown ? shownValue(InfoValue(dictionary), shown).dictionary() : dictionary;
}

// The outer keys are taken as files() gives them; shownName() is applied only inside each file's
// dictionary.
InfoDictionaryRef walkResultDictionary(const ShownWalk& result) {
  auto dictionary = InfoDictionary::make();
  for (const auto& [key, file] : result.files())
    dictionary->setObject(walkedFileDictionary(file, result.shownName()), key);
  return dictionary;
}

}  // namespace obrelle
