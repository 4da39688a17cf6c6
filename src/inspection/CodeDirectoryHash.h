// The code directory hash of a signed image: the digest of a code directory blob, header and
// all, by the directory's own hash type, cut to 20 bytes. It names the signature as a whole,
// since the directory holds the hash of every page and of every other blob: a resource seal
// names its nested code by it, and an image signed anew has another.
#pragma once

#include <cstddef>
#include <vector>

#include "otool/macho/CodeSignature.h"

namespace obrelle {

inline constexpr std::size_t kCodeDirectoryHashSize = 20;

// The hash of each code directory of signature, in its order (the primary first); an empty
// one for a directory whose blob cannot be found or whose hash type is unknown.
std::vector<std::vector<unsigned char>> codeDirectoryHashes(const macho::CodeSignature& signature);

// The hashes of every code directory of every slice of the Mach-O file open at descriptor
// (which the caller keeps); empty when it is unsigned, or no Mach-O file that can be read.
std::vector<std::vector<unsigned char>> codeDirectoryHashesOfFile(int descriptor);

}  // namespace obrelle
