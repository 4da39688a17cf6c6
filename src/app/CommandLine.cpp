#include "app/CommandLine.h"

#include "foundation/PathString.h"

namespace obrelle {

std::vector<std::string> pathsFromArguments(const QStringList& arguments, const std::string& workingFolder) {
  std::vector<std::string> paths;
  for (const QString& argument : arguments) {
    const std::string path = argument.toStdString();
    if (!path.empty()) paths.push_back(absolutePathInFolder(path, workingFolder));
  }
  return paths;
}

}  // namespace obrelle
