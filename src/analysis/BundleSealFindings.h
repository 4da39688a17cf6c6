// The findings about the files of a bundle that its main executable's signature covers:
// Info.plist, the resource seal, and the resources the seal lists or would have listed.
#pragma once

#include <optional>
#include <string>

#include "foundation/Records.h"
#include "inspection/BundleSeal.h"
#include "inspection/CodeSignatureCheck.h"

namespace obrelle {

// What the files of a bundle say against the signature of its main executable (or a
// framework's binary): its Info.plist, its resource seal, and, when the seal matches, the
// resources the seal lists or would have listed.
struct BundleFilesCheck {
  SlotMatch infoPlist = SlotMatch::NoHash;
  SlotMatch seal = SlotMatch::NoHash;
  std::optional<BundleSealCheck> resources;
};

// check is the signature of the bundle's executable, laid out as layout says.
BundleFilesCheck checkBundleFiles(const CodeSignatureCheck& check, const BundleSealLayout& layout);

// Adds a "changed after signing" finding to record, the executable's findings, for each file that
// differs; a seal that cannot be read, or whose entries or rules cannot be used, has findings
// of its own, and so has a seal of the obsolete version 1. Each finding's text begins with
// lead ("x86_64: " for a slice of a universal file, or nothing).
void addBundleFindings(std::vector<Finding>& record, const BundleFilesCheck& files, const std::string& lead = "");

}  // namespace obrelle
