#include "app/CommandLine.h"

#include <string_view>

#include "foundation/PathString.h"

namespace obrelle {

const char* const kApplicationUsage =
    "usage: obrelle [--help | --version] [--] [PATH...]\n"
    "\n"
    "Opens the window and inspects the Mach-O files, bundles and frameworks at PATH as if\n"
    "they were dropped on it: each on its own, the first one shown. An archive (zip, wheel,\n"
    "tar, tar.gz, tar.xz, tar.bz2, an installer package) stands for the programs in it,\n"
    "named inside it (MyApp-1.2.zip!/MyApp.app/Contents/MacOS/MyApp). Select several in the\n"
    "window to walk them together, the top one as the main executable.\n"
    "\n"
    "  --help      show this text and exit\n"
    "  --version   show the version and exit\n"
    "  --          every later argument is a path\n"
    "\n"
    "Qt's own options (-platform NAME, -style NAME, ...) are accepted as well.\n";

const char* const kApplicationVersionLine = "obrelle " OBRELLE_VERSION "\n";

std::vector<std::string> pathsFromArguments(const QStringList& arguments, const std::string& workingFolder) {
  std::vector<std::string> paths;
  bool optionsEnded = false;
  for (const QString& argument : arguments) {
    const std::string path = argument.toStdString();
    if (!optionsEnded && path == "--") {
      optionsEnded = true;
      continue;
    }
    if (!path.empty()) paths.push_back(absolutePathInFolder(path, workingFolder));
  }
  return paths;
}

CommandLineRequest commandLineRequest(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--") break;
    if (argument == "--help") return CommandLineRequest::Help;
    if (argument == "--version") return CommandLineRequest::Version;
  }
  return CommandLineRequest::OpenPaths;
}

}  // namespace obrelle
