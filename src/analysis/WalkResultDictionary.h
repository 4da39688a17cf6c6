// The one way from what a walk found to the dictionary that the reports, the window's
// key-path columns and the property lists are written from.
#pragma once

#include "analysis/ShownWalk.h"
#include "analysis/WalkedFile.h"
#include "foundation/InfoValue.h"

namespace obrelle {

// A new dictionary of the file's record and of what the walk found, under the records' keys
// (foundation/Records.h). It shares nothing with file that a caller could change.
InfoDictionaryRef walkedFileDictionary(const WalkedFile& file);

// Each file's dictionary under its key.
InfoDictionaryRef walkResultDictionary(const WalkResult& result);

// The file's dictionary with every key and text in it as shown (a file of an archive under
// the archive's name); none shows them as they are.
InfoDictionaryRef walkedFileDictionary(const WalkedFile& file, const ShownName& shown);
// A library's dictionary, as it stands in its file's "libraries", as shown.
InfoDictionaryRef walkedLibraryDictionary(const WalkedLibrary& library, const ShownName& shown);
// Each file's dictionary, as shown, under its shown key.
InfoDictionaryRef walkResultDictionary(const ShownWalk& result);

// {"kind", "summary", ...} as key::kSignature describes it.
InfoDictionaryRef signatureDictionary(const SignatureSummary& signature);

}  // namespace obrelle
