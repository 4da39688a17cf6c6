// A bundle's resource seal (_CodeSignature/CodeResources) checked against the disk: the
// files it lists by hash or link target, the nested code it names, and the files its rules
// would have sealed that it does not list. Paths are relative to the seal's root: an
// application's Contents folder, a framework's Versions/A.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace obrelle {

struct BundleSealCheck {
  bool read = false;    // false: the seal could not be read, problem says why, nothing was compared
  std::string problem;  // "not a property list", "no files2 or files dictionary"...
  // Of a seal read: 2, or 1 for the obsolete form (files and rules, without files2), which is
  // checked all the same.
  int version = 0;
  // Each list holds relative paths, sorted.
  std::vector<std::string> differing;  // a sealed file whose bytes or link target differ
  // Nested code sealed by its code directory hash whose main executable has another, or
  // none: signed anew, replaced or unsigned since.
  std::vector<std::string> nestedDiffering;
  std::vector<std::string> missing;     // a sealed file, not optional, that is not there
  std::vector<std::string> added;       // a file the rules seal that the seal does not list
  std::vector<std::string> unreadable;  // an entry that is no hash, link or nested code, or leaves the root
  // The patterns of rules that seal nothing: they do not compile, or not within the memory a
  // rule may take. In the seal's order.
  std::vector<std::string> unusableRules;

  bool clean() const {
    return read && differing.empty() && nestedDiffering.empty() && missing.empty() && added.empty() &&
           unreadable.empty() && unusableRules.empty();
  }
};

// Where a bundle's seal is and what it leaves out.
struct BundleSealLayout {
  // Application: an application, a plug-in or another bundle with Contents/MacOS.
  enum class Kind : std::uint8_t { Application, Framework };
  Kind kind = Kind::Application;
  std::string root;            // the folder the seal's paths start from
  std::string mainExecutable;  // relative to root: the signature covers it, the seal does not
  std::string infoPlist;       // relative to root: "Info.plist", a framework's "Resources/Info.plist"
};

// The seal at root/_CodeSignature/CodeResources against the files under root. Symbolic
// links are never followed out of root, nor into folders while listing them.
BundleSealCheck checkBundleSeal(const BundleSealLayout& layout);

// The layout of the bundle whose main executable is at path: ".../X.app/Contents/MacOS/X"
// (the seal's root is Contents) or ".../X.framework/Versions/A/X" (Versions/A); none for
// any other path.
std::optional<BundleSealLayout> bundleSealLayoutOf(const std::string& executablePath);

}  // namespace obrelle
