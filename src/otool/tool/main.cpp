// obrelle-otool: lists what a Mach-O file holds, in the shapes of the classic object-file
// display tool. One listing option per run, one or more files:
//
//   obrelle-otool [-arch NAME] (-h | -l | -L | -o | -D | -f | --symbols | --signature) FILE...
//
// Each file is listed in turn; the exit status is 0 when every file was read whole, 1 when
// any could not be read or had a problem, 2 for a usage error. --help and --version answer
// on standard output with status 0. The work is otool/tool/Program.h's run(), which the
// inspection also calls in its own process: this program only gives it the two streams.
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <span>
#include <string_view>

#include "otool/tool/Program.h"

namespace {

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

class StandardStreams final : public obrelle::tool::Output {
 public:
  void standardOutput(std::string_view text) override { writeAll(STDOUT_FILENO, text); }
  void standardError(std::string_view text) override { writeAll(STDERR_FILENO, text); }
};

}  // namespace

int main(int argc, char** argv) {
  StandardStreams out;
  const std::span<const char* const> arguments =
      argc > 1 ? std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1))
               : std::span<const char* const>();
  return obrelle::tool::run(arguments, out);
}
