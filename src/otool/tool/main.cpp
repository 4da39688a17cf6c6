// obrelle-otool: lists what a Mach-O file holds, in the shapes of the classic object-file
// display tool. One listing option per run, one or more files:
//
//   obrelle-otool [-arch NAME] (-h | -l | -L | -o | -D | -f) FILE...
//
// Each file is listed in turn; the exit status is 0 when every file was read whole, 1 when
// any could not be read or had a problem, 2 for a usage error. --help and --version answer
// on standard output with status 0.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "otool/listing/Listings.h"
#include "otool/macho/MachOReader.h"
#include "otool/tool/FileInput.h"

namespace {

using obrelle::listing::TextBuffer;

constexpr std::string_view kUsage = "usage: obrelle-otool [-arch NAME] (-h | -l | -L | -o | -D | -f) FILE...\n";

// --help: the usage line, then what each option lists. docs/man/obrelle-otool.1 says the same.
constexpr std::string_view kHelpBody =
    "\n"
    "Lists what the Mach-O files hold, one listing option per run, each file in turn.\n"
    "\n"
    "  -h          the Mach header\n"
    "  -l          the header and every load command\n"
    "  -L          the libraries the file names, its own identity first\n"
    "  -o          the Objective-C image-info section's version and flags\n"
    "  -D          the install name\n"
    "  -f          the universal headers: each slice's processor, offset, size and alignment\n"
    "              (nothing for a thin file)\n"
    "  -arch NAME  from a universal file, list the slice NAME (else the host's, else the first);\n"
    "              -f lists every slice whatever NAME is\n"
    "  --help      show this text and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "Exit status: 0 every file read whole, 1 a file could not be read or had a fault,\n"
    "2 usage error.\n";

constexpr std::string_view kVersionLine = "obrelle-otool " OBRELLE_VERSION "\n";

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Standard output is written in one piece per file, and always before a message, so that the
// two streams interleave in a sensible order when they share a pipe.
void flush(TextBuffer& out) {
  writeAll(STDOUT_FILENO, out.text());
  out.clear();
}

void complain(TextBuffer& out, std::string_view path, std::string_view reason) {
  flush(out);
  TextBuffer message;
  message << "obrelle-otool: ";
  message.name(path) << ": ";
  message.name(reason) << '\n';
  writeAll(STDERR_FILENO, message.text());
}

// -f. The listing has no path line, and a thin file has no universal headers: it lists
// nothing, as the reference does, but is still read whole so that its faults set the status.
// Headers whose layout is broken are not listed, as the reference lists none; each fault is
// named instead. After a listing, the slices are read and what is wrong inside them named.
bool listUniversalHeaders(const char* path, std::span<const unsigned char> bytes, TextBuffer& out) {
  const auto headers = obrelle::macho::readUniversalHeaders(bytes);
  std::vector<std::string> problems;
  if (!headers) {
    const obrelle::macho::ReadResult result = obrelle::macho::readImage(bytes);
    if (!result.image) {
      complain(out, path, result.error);
      return false;
    }
    problems = result.image->problems;
  } else if (!headers->problems.empty()) {
    problems = headers->problems;
  } else {
    obrelle::listing::printUniversalHeaders(*headers, out);
    problems = obrelle::macho::universalSliceProblems(bytes, *headers);
  }
  for (const auto& problem : problems) complain(out, path, problem);
  flush(out);
  return problems.empty();
}

// Lists one file; answers false when it could not be read whole.
bool list(const char* path, char option, std::string_view arch, TextBuffer& out) {
  obrelle::tool::MappedFile file;
  std::string error;
  if (!file.open(path, error)) {
    complain(out, path, error);
    return false;
  }
  if (option == 'f') return listUniversalHeaders(path, file.bytes(), out);
  const obrelle::macho::ReadResult result = obrelle::macho::readImage(file.bytes(), arch);
  if (!result.image) {
    complain(out, path, result.error);
    return false;
  }
  const obrelle::macho::Image& image = *result.image;
  std::vector<std::string> problems = image.problems;
  if (option != 'h') out.name(path) << ":\n";
  switch (option) {
    case 'h':
      obrelle::listing::printMachHeader(image, out);
      break;
    case 'l':
      obrelle::listing::printLoadCommands(image, out);
      break;
    case 'L':
      obrelle::listing::printLinkedLibraries(image, out);
      break;
    case 'D':
      obrelle::listing::printInstallName(image, out);
      break;
    case 'o':
      obrelle::listing::printObjCImageInfo(image, out, problems);
      break;
  }
  for (const auto& problem : problems) complain(out, path, problem);
  flush(out);
  return problems.empty();
}

int usage() {
  writeAll(STDERR_FILENO, kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  char option = 0;
  std::string_view arch;
  std::vector<const char*> paths;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (optionsEnded || arg.empty() || arg[0] != '-') {
      paths.push_back(argv[i]);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help") {
      writeAll(STDOUT_FILENO, kUsage);
      writeAll(STDOUT_FILENO, kHelpBody);
      return 0;
    } else if (arg == "--version") {
      writeAll(STDOUT_FILENO, kVersionLine);
      return 0;
    } else if (arg == "-arch") {
      if (i + 1 >= argc || !arch.empty()) return usage();
      arch = argv[++i];
      if (arch.empty()) return usage();
    } else if (arg.size() == 2 && std::strchr("hlLoDf", arg[1]) != nullptr) {
      if (option != 0 && option != arg[1]) return usage();
      option = arg[1];
    } else {
      return usage();
    }
  }
  if (option == 0 || paths.empty()) return usage();

  TextBuffer out;
  int status = 0;
  for (const char* path : paths)
    if (!list(path, option, arch, out)) status = 1;
  return status;
}
