// The one way from what a walk found to the dictionary that the reports, the window's
// key-path columns and the property lists are written from.
#pragma once

#include "analysis/WalkedFile.h"
#include "foundation/InfoValue.h"

namespace obrelle {

// A new dictionary of the file's record and of what the walk found, under the records' keys
// (foundation/Records.h). It shares nothing with file that a caller could change.
InfoDictionaryRef walkedFileDictionary(const WalkedFile& file);

// Each file's dictionary under its key.
InfoDictionaryRef walkResultDictionary(const WalkResult& result);

// {"kind", "summary", ...} as key::kSignature describes it.
InfoDictionaryRef signatureDictionary(const SignatureSummary& signature);

}  // namespace obrelle
