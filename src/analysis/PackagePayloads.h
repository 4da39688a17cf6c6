// The archives inside a flat installer package (.pkg, a xar archive): a component package
// holds its files in Payload and its install scripts, which may be programs, in Scripts, each
// a cpio archive, most often under gzip; a product package holds one folder per component
// (App.pkg/Payload, App.pkg/Scripts).
#pragma once

#include <filesystem>

#include "analysis/ArchiveEntryCopy.h"

namespace obrelle {

// Unpacks each Payload and Scripts under root, the package's unpacked folder, into a folder of
// the same name in place of the file, by the rules and within the bounds of budget (those of
// the package). One that is no cpio archive is left as it is. Refuses, with what to do
// instead, a payload compressed with pbzx, which is not read.
void unpackPackagePayloads(const std::filesystem::path& root, const std::string& package, UnpackBudget& budget);

}  // namespace obrelle
