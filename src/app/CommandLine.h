// The command line: paths to open, or a question answered without a window.
#pragma once

#include <QStringList>

#include <string>
#include <vector>

namespace obrelle {

// Each argument as a dropped path (made absolute in the working folder), in order. The
// first "--" only ends the options and names nothing.
std::vector<std::string> pathsFromArguments(const QStringList& arguments, const std::string& workingFolder);

enum class CommandLineRequest { OpenPaths, Help, Version };

// --help or --version anywhere before a "--" (the first one named wins); else OpenPaths.
// Read from the raw arguments, so that main can answer before the application object
// exists and no display is needed.
CommandLineRequest commandLineRequest(int argc, const char* const* argv);

// The text for --help (docs/man/obrelle.1 says the same) and the line for --version.
extern const char* const kApplicationUsage;
extern const char* const kApplicationVersionLine;

}  // namespace obrelle
