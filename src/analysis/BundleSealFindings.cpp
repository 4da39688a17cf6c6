#include "analysis/BundleSealFindings.h"

#include <vector>

#include "foundation/Records.h"

namespace obrelle {

namespace {

// Findings name this many paths, and count the others.
constexpr std::size_t kNamedPaths = 5;
// A rule's pattern is the seal writer's text, of any length: findings show its beginning.
constexpr std::size_t kShownPattern = 40;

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

std::vector<std::string> shownPatterns(const std::vector<std::string>& patterns) {
  std::vector<std::string> shown;
  for (const std::string& pattern : patterns)
    shown.push_back(pattern.size() <= kShownPattern ? pattern : pattern.substr(0, kShownPattern) + "...");
  return shown;
}

// Findings on the executable's record, each led by lead (the slice whose signature says so,
// or nothing).
struct Findings {
  std::vector<Finding>& record;
  const std::string& lead;

  void changed(const std::string& what) const {
    addFinding(record, Severity::Error, code::kChangedAfterSigning, lead + "changed after signing: " + what);
  }
  void unreadable(const std::string& what) const {
    addFinding(record, Severity::Error, code::kSealUnreadable, lead + what);
  }
};

const char kSeal[] = "the resource seal (_CodeSignature/CodeResources)";

// The seal matches the signature, so nothing in it was changed after signing: one that cannot
// be read, or whose entries or rules cannot be used, was signed so.
void addResourceFindings(const Findings& findings, const BundleSealCheck& seal) {
  if (!seal.read) {
    findings.unreadable(std::string(kSeal) + " cannot be checked: " + seal.problem);
    return;
  }
  if (seal.version == 1)
    addFinding(findings.record, Severity::Warning, code::kSealObsolete,
               findings.lead + std::string(kSeal) +
                   " is of the obsolete version 1 (no files2), which the system refuses in a downloaded application");
  if (!seal.differing.empty())
    findings.changed(counted(seal.differing, "sealed resource differs", "sealed resources differ"));
  if (!seal.nestedDiffering.empty())
    findings.changed(counted(seal.nestedDiffering, "item of nested code differs from the seal",
                             "items of nested code differ from the seal"));
  if (!seal.missing.empty())
    findings.changed(counted(seal.missing, "sealed resource is missing", "sealed resources are missing"));
  if (!seal.added.empty())
    findings.changed(counted(seal.added, "file added to the bundle after it was sealed",
                             "files added to the bundle after it was sealed"));
  if (!seal.unreadable.empty())
    findings.unreadable(counted(seal.unreadable, "entry of the resource seal cannot be checked",
                                "entries of the resource seal cannot be checked"));
  if (!seal.unusableRules.empty())
    findings.unreadable(counted(shownPatterns(seal.unusableRules),
                                "rule of the resource seal cannot be used, so seals nothing",
                                "rules of the resource seal cannot be used, so seal nothing"));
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

void addBundleFindings(std::vector<Finding>& record, const BundleFilesCheck& files, const std::string& lead) {
  const Findings findings{record, lead};
  if (files.infoPlist == SlotMatch::Differs) findings.changed("Info.plist differs");
  if (files.seal == SlotMatch::Differs) findings.changed(std::string(kSeal) + " differs");
  if (files.resources) addResourceFindings(findings, *files.resources);
}

}  // namespace obrelle
