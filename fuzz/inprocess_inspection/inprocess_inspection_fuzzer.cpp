// Any bytes as a whole file through the inspection, its listings made in-process by
// obrelle-otool's code and read by the parsers, as the walk inspects a file: under
// AddressSanitizer and UndefinedBehaviorSanitizer nothing may read outside a buffer,
// overflow or hang. The parsers' own two failures may leave, as they may in the walk, where
// the edge of the work catches them (docs/ARCHITECTURE.md): a library without a name, for
// one, lists as a line the parser cannot read, from our tool as from the reference.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/Exception.h"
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

  try {
    obrelle::FileRecord record;
    (void)obrelle::OTool::sharedLibraryInfoOfObjectFile(path, record);
  } catch (const obrelle::InternalInconsistency&) {
  } catch (const obrelle::AssertionFailure&) {
  }
  (void)obrelle::OTool::identityOfObjectFile(path);
  // The listings the walk does not ask for, and another slice of a universal file.
  (void)obrelle::OTool::_resultDataForArguments({"-f", path});
  (void)obrelle::OTool::_resultDataForArguments({"-arch", "arm64", "-l", path});
  return 0;
}
