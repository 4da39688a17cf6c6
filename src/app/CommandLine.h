// Paths named on the command line.
#pragma once

#include <QStringList>

#include <string>
#include <vector>

namespace obrelle {

// Each argument as a dropped path (made absolute in the working folder), in order.
std::vector<std::string> pathsFromArguments(const QStringList& arguments, const std::string& workingFolder);

}  // namespace obrelle
