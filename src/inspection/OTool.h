// The inspection front end: turns the object-file display tool's listings into records.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "CStringText.h"
#include "InfoValue.h"

namespace obrelle {

class OTool {
 public:
  OTool() = delete;

  // ---- Header and image-info listings ("-h", "-o") ----

  // Header-line field positions and the record keys they are stored under; positions
  // without a key are read and dropped.
  static const std::array<const char*, 8> keys;

  // The header dictionary from the first line that begins with "0x" once trimmed, or none
  // when no line does.
  static InfoDictionaryRef machoHeaderFromString(std::string_view listing);
  // The image-info dictionary of one trimmed flags line: everything after its first space.
  static InfoDictionaryRef objImageInfoFromString(std::string_view flagsLine);
  // The first line of an image-info listing that begins with "flags" once trimmed, parsed;
  // none when there is no such line.
  static InfoDictionaryRef objImageInfoFromListing(std::string_view listing);

  // ---- Linked-library listing ("-L") ----

  // Parses the listing into record's "libraries" and, for a dynamic library, its own "id",
  // "version" and "compatibility". Answers true; raises InternalInconsistency with
  // "otool has changed it's output format" on a library line it cannot read, and
  // AssertionFailure on a Foundation version that is not of three parts.
  static bool sharedLibraryInfoFromData(ByteSpan listing, InfoDictionary& intoDictionary, bool isDylib);

  // ---- Load-command listing ("-l") ----

  // Every load-command block that has a "name" field, filed under that name; none for an
  // empty listing.
  static InfoDictionaryRef loadCommandInfoFromData(ByteSpan listing);
};

}  // namespace obrelle
