// Small helpers for laying out files, folders and symbolic links in a test's scratch folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/MachOFixtures.h"

namespace obrelle::testing {

// The test's fresh scratch folder with every link in its own path resolved, so that the
// paths a test builds under it contain no links but the ones the test makes.
inline std::string scratchRoot(const std::string& testName) {
  return std::filesystem::canonical(scratchDirectory(testName)).string();
}

inline void writeFile(const std::string& path, const std::string& contents = "",
                      std::filesystem::perms mode = std::filesystem::perms(0644)) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
  std::filesystem::permissions(path, mode);
}

inline void writeExecutable(const std::string& path) { writeFile(path, "", std::filesystem::perms(0755)); }

// A symbolic link at `at` that holds `text`, made without checking what the text names.
inline void makeLink(const std::string& text, const std::string& at) {
  std::filesystem::create_directories(std::filesystem::path(at).parent_path());
  std::filesystem::create_symlink(text, at);
}

// An XML information property list; `executable` is the value of "CFBundleExecutable".
inline std::string infoPlistXml(const std::optional<std::string>& executable) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<plist version=\"1.0\">\n<dict>\n"
      "  <key>CFBundleIdentifier</key>\n  <string>org.example.fixture</string>\n";
  if (executable) xml += "  <key>CFBundleExecutable</key>\n  <string>" + *executable + "</string>\n";
  xml += "</dict>\n</plist>\n";
  return xml;
}

}  // namespace obrelle::testing
