#include "analysis/BundleSealFindings.h"

#include <vector>

#include "foundation/Records.h"

namespace obrelle {

namespace {

// Findings name this many paths, and count the others.
constexpr std::size_t kNamedPaths = 5;

// "(a, b, c and 4 more)".
std::string namedPaths(const std::vector<std::string>& paths) {
  std::string text = "(";
  for (std::size_t i = 0; i < paths.size() && i < kNamedPaths; ++i) text += (i == 0 ? "" : ", ") + paths[i];
  if (paths.size() > kNamedPaths) text += " and " + std::to_string(paths.size() - kNamedPaths) + " more";
  return text + ")";
}

// "1 sealed resource differs (a)", "2 sealed resources differ (a, b)".
std::string counted(const std::vector<std::string>& paths, const std::string& one, const std::string& many) {
  return std::to_string(paths.size()) + " " + (paths.size() == 1 ? one : many) + " " + namedPaths(paths);
}

void addChange(InfoDictionary& record, const std::string& what) {
  addFinding(record, Severity::Error, code::kChangedAfterSigning, "changed after signing: " + what);
}

void addResourceFindings(InfoDictionary& record, const BundleSealCheck& seal) {
  if (!seal.read) {
    addChange(record, "the resource seal (_CodeSignature/CodeResources) cannot be checked: " + seal.problem);
    return;
  }
  if (!seal.differing.empty())
    addChange(record, counted(seal.differing, "sealed resource differs", "sealed resources differ"));
  if (!seal.nestedDiffering.empty())
    addChange(record, counted(seal.nestedDiffering, "item of nested code differs from the seal",
                              "items of nested code differ from the seal"));
  if (!seal.missing.empty())
    addChange(record, counted(seal.missing, "sealed resource is missing", "sealed resources are missing"));
  if (!seal.added.empty())
    addChange(record, counted(seal.added, "file added to the bundle after it was sealed",
                              "files added to the bundle after it was sealed"));
  if (!seal.unreadable.empty())
    addChange(record, counted(seal.unreadable, "entry of the resource seal cannot be checked",
                              "entries of the resource seal cannot be checked"));
}

}  // namespace

BundleFilesCheck checkBundleFiles(const CodeSignatureCheck& check, const BundleSealLayout& layout) {
  BundleFilesCheck files;
  files.infoPlist = matchSignedFile(check, SignedFile::InfoPlist, layout.root + "/" + layout.infoPlist);
  files.seal = matchSignedFile(check, SignedFile::CodeResources, layout.root + "/_CodeSignature/CodeResources");
  // A seal that differs is reported as such, whatever it lists; one without a hash in the
  // signature vouches for nothing.
  if (files.seal == SlotMatch::Matches) files.resources = checkBundleSeal(layout);
  return files;
}

void addBundleFindings(InfoDictionary& record, const BundleFilesCheck& files) {
  if (files.infoPlist == SlotMatch::Differs) addChange(record, "Info.plist differs");
  if (files.seal == SlotMatch::Differs) addChange(record, "the resource seal (_CodeSignature/CodeResources) differs");
  if (files.resources) addResourceFindings(record, *files.resources);
}

}  // namespace obrelle
