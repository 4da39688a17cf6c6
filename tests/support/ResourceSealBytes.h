// Resource seals (_CodeSignature/CodeResources) written by the tests: files2 entries with
// real hashes of the files' bytes, and the rules an application's seal usually has.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "support/MachOBytes.h"

namespace obrelle::testing {

// The XML of files2 entries for a file of these bytes: its SHA-1 and SHA-256, and whether it
// may be absent. The short form is the SHA-1 alone, as data.
std::string sealedFile(const std::string& contents, bool optional = false);
std::string sealedFileShortForm(const std::string& contents);
std::string sealedSymlink(const std::string& target);
// Nested code by its requirement alone, or with its code directory hash too.
std::string sealedNestedCode(const std::optional<Bytes>& cdhash = std::nullopt);

// A seal listing files2 (relative path -> the XML of its entry) with the usual rules2: every
// file sealed, Info.plist, PkgInfo and .DS_Store left out, nested code in Frameworks, MacOS
// and the like.
std::string resourceSeal(const std::map<std::string, std::string>& files2);

// A seal of the obsolete version 1: files (relative path -> the XML of its entry: the short
// form, or sealedFileVersion1) and the rules that went with them, Resources/ and
// version.plist sealed, a localization's files optional, no files2 or rules2.
std::string resourceSealVersion1(const std::map<std::string, std::string>& files);
// A version-1 dictionary entry: the file's SHA-1 alone, and whether it may be absent.
std::string sealedFileVersion1(const std::string& contents, bool optional = false);

}  // namespace obrelle::testing
