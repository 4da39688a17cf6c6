// The findings about the files of a bundle that its main executable's signature covers:
// Info.plist, the resource seal, and the resources the seal lists or would have listed.
#pragma once

#include <string>

#include "foundation/InfoValue.h"
#include "inspection/BundleSeal.h"
#include "inspection/CodeSignatureCheck.h"

namespace obrelle {

// Adds "changed after signing" findings to record, the record of the executable whose
// signature is check, for each file of its bundle (laid out as layout says) that differs.
void addBundleSealFindings(InfoDictionary& record, const CodeSignatureCheck& check, const BundleSealLayout& layout);

}  // namespace obrelle
