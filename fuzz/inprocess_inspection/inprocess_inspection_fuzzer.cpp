// Any bytes as a whole file through the inspection, its listings made in-process by
// obrelle-otool's code and read by the parsers, as the walk inspects a file: under
// AddressSanitizer and UndefinedBehaviorSanitizer nothing may read outside a buffer,
// overflow or hang, and the record read from our own reader's records must be the one the
// listings give. The parsers' own two failures may leave, as they may in the walk, where
// the edge of the work catches them (docs/ARCHITECTURE.md): a library without a name, for
// one, lists as a line the parser cannot read, from our tool as from the reference.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "foundation/Exception.h"
#include "foundation/FileRecordDictionary.h"
#include "foundation/InfoValue.h"
#include "inspection/OTool.h"

namespace {

// One file, written anew for every input and removed at exit.
const std::string& inputFile() {
  static const std::string path = [] {
    std::string name = (std::filesystem::temp_directory_path() / "obrelle-inprocess-XXXXXX").string();
    const int fd = mkstemp(name.data());
    if (fd < 0) {
      std::perror("mkstemp");
      std::abort();
    }
    close(fd);
    return name;
  }();
  return path;
}

void removeInputFile() { unlink(inputFile().c_str()); }

// What an inspection answered, why and the record, as text; or the parser's failure it
// raised, which may leave, as it may in the walk.
template <typename Inspect>
std::string outcome(Inspect&& inspect) {
  obrelle::FileRecord record;
  std::string why;
  try {
    const obrelle::OTool::Inspection answer = inspect(record, why);
    std::string text = std::to_string(static_cast<int>(answer)) + " " + std::to_string(static_cast<int>(record.kind)) +
                       " " + why + "\n" + obrelle::recordDictionary(record)->description();
    for (const obrelle::CpuType& type : record.sliceTypes)
      text += " " + std::to_string(type.cputype) + "/" + std::to_string(type.cpusubtype);
    if (record.libraries)
      for (const obrelle::LibraryEntry& entry : *record.libraries)
        entry.loadCommandFields.forEach([&](std::string_view field, std::string_view value) {
          text += "\n" + std::string(field) + "=" + std::string(value);
        });
    return text;
  } catch (const obrelle::InternalInconsistency& e) {
    return std::string("InternalInconsistency ") + e.what();
  } catch (const obrelle::AssertionFailure& e) {
    return std::string("AssertionFailure ") + e.what();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The in-process path is the one taken when obrelle-otool is the tool.
  unsetenv("OBRELLE_OTOOL");
  if (access("/usr/bin/otool", X_OK) == 0) {
    std::fputs("/usr/bin/otool would be run in place of the in-process listings\n", stderr);
    std::abort();
  }
  inputFile();
  std::atexit(removeInputFile);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = inputFile();
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) std::abort();
  for (std::size_t written = 0; written < size;) {
    const ssize_t n = write(fd, data + written, size - written);
    if (n <= 0) std::abort();
    written += static_cast<std::size_t>(n);
  }
  close(fd);

  // The record read from our own reader's records must be the one the listings give, parsed
  // back, for the tool's own choice of slice and for one named.
  for (const std::optional<std::string>& architecture :
       {std::optional<std::string>(), std::optional<std::string>("arm64")}) {
    const std::string read = outcome([&](obrelle::FileRecord& record, std::string& why) {
      return obrelle::OTool::inspectObjectFile(path, architecture, record, &why);
    });
    const std::string listed = outcome([&](obrelle::FileRecord& record, std::string& why) {
      return obrelle::OTool::inspectObjectFileListings(path, architecture, record, &why);
    });
    if (read != listed) {
      std::fprintf(stderr, "read from the records:\n%s\nfrom the listings:\n%s\n", read.c_str(), listed.c_str());
      std::abort();
    }
  }
  (void)obrelle::OTool::identityOfObjectFile(path);
  // The listings the walk does not ask for, and another slice of a universal file.
  (void)obrelle::OTool::_resultDataForArguments({"-f", path});
  (void)obrelle::OTool::_resultDataForArguments({"-arch", "arm64", "-l", path});
  return 0;
}
