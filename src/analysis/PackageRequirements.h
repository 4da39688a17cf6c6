// What the packages under a folder promise of the Mach-O files in them: a Python wheel, the
// architectures and oldest macOS of its platform tags; an npm package, the architectures of
// its package.json's "cpu" list. Found once for an archive or a folder, before its programs
// are walked; addPackageFindings (PackageFindings.h) then judges each walked file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/NpmManifest.h"
#include "analysis/WheelTags.h"

namespace obrelle {

// A wheel: the folder that holds its NAME.dist-info (an archive's top), and what its tags
// require of every Mach-O file under it.
struct WheelRequirement {
  std::string root;  // canonical
  // The files that its RECORD names, canonical and sorted, when other wheels share the root
  // (an installed site-packages folder); none when every file under the root is the wheel's.
  std::optional<std::vector<std::string>> files;
  std::vector<WheelArchitecture> architectures;
};

// An npm package: the folder of its package.json, which governs the files under it up to the
// next package.json (a package in its node_modules governs its own).
struct NpmPackage {
  std::string root;      // canonical
  std::string manifest;  // its package.json
  std::optional<std::string> name;
  std::vector<NpmArchitecture> architectures;  // empty: nothing required
};

struct PackageRequirements {
  std::vector<WheelRequirement> wheels;
  std::vector<NpmPackage> packages;
  // A WHEEL, RECORD or package.json that could not be read, and why: its package's files are
  // not checked, which the user is to be told.
  std::vector<std::string> unreadable;

  bool empty() const { return wheels.empty() && packages.empty(); }
  // Those of another folder beside these, as a run over several archives and folders keeps them.
  void add(PackageRequirements other);
};

// The packages under folder (to FolderScanLimits' depth, following no link: what a link inside
// the folder leads to is found at its own place). wheelFileName: the name of the wheel folder
// was unpacked from, whose tags stand for a WHEEL file that the folder's top lacks; empty when
// there is none. Nothing for a folder that cannot be read.
PackageRequirements packageRequirementsUnder(const std::string& folder, const std::string& wheelFileName = {});

// The wheel whose files include path (canonical): of those whose roots hold it, the innermost.
const WheelRequirement* wheelOfFile(const PackageRequirements& requirements, const std::string& path);
// The package whose files include path (canonical): the one of the innermost package.json above it.
const NpmPackage* npmPackageOfFile(const PackageRequirements& requirements, const std::string& path);

}  // namespace obrelle
