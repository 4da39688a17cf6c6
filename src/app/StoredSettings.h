// The window's settings kept between runs: the system root, which view shows the result, the
// severities shown and the details pane's size.
#pragma once

#include <QSettings>

#include <memory>

namespace obrelle {

// In the user's configuration folder ($XDG_CONFIG_HOME), in a text form a user can read.
std::unique_ptr<QSettings> storedSettings();

}  // namespace obrelle
