// Findings that a user has accepted: rules of a finding code and, optionally, a glob of the
// paths where it is accepted, read from the command line or from an ignore file; and their
// application to a result, which moves each accepted finding under "ignored".
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/WalkedFile.h"
#include "foundation/Records.h"

namespace obrelle {

// The name of the ignore file that is read from a folder when it is there.
inline constexpr const char kIgnoreFileName[] = ".obrelle-ignore";

struct IgnoreRule {
  std::string code;
  // Empty: every path. Matched with fnmatch(3) without FNM_PATHNAME ("*" crosses "/"): a glob
  // without "/" against the file name, any other against the whole path, a relative one
  // (not beginning with "/", "*" or "@", which begins the install name that a library not
  // found is kept under) being taken from the folder of the file or command line that gave it.
  std::string glob;
};

// Rules, or what is wrong with the text that should have held them.
struct IgnoreRules {
  std::vector<IgnoreRule> rules;
  std::vector<std::string> errors;  // "line 3: unknown code 'x'"
  // Ignore files passed over because they are no regular file (a FIFO, a folder, a device),
  // each in words for the user: reading one could wait for ever.
  std::vector<std::string> skipped;
};

// One rule given as "CODE" or "CODE:GLOB"; relative globs are taken from folder.
IgnoreRules ignoreRuleFromArgument(std::string_view argument, const std::string& folder);

// An ignore file's text: one "CODE [GLOB]" a line (the glob is the rest of the line, spaces
// and all); "#" begins a comment line; blank lines are passed over.
IgnoreRules ignoreRulesFromText(std::string_view text, const std::string& folder);

// The rules of the ignore file at path, whose folder relative globs are taken from. A file
// that is not there gives no rules and no error; one that is there and is no regular file is
// passed over (skipped); one that cannot be read gives an error.
IgnoreRules ignoreRulesFromFile(const std::string& path);

// Whether rule accepts a finding of code whose subject is at path.
bool ignoreRuleMatches(const IgnoreRule& rule, std::string_view code, const std::string& path);

// What a finding is about, which a rule's glob is matched against: for a library's findings,
// the library (the key of the file it leads to). For each of file's own findings, by its
// place in file.findings, as shown: file's key for its own findings, and the library for the
// counted findings that file repeats from one of its libraries (a missing library, a version
// that differs, a missing symbol), so that one rule covers every copy of one problem.
std::vector<std::string> findingSubjectsOfFile(const WalkedFile& file, const std::string& key,
                                               const ShownName& shown = {});

// Marks each counted finding that a rule accepts, of every file and library of result,
// matched by its subject as shown, as ignored. Returns how many.
std::size_t applyIgnoreRules(WalkResult& result, const std::vector<IgnoreRule>& rules, const ShownName& shownAs = {});

// The line of an ignore file in folder that accepts code on the file at path alone: the path
// relative to folder when it is inside, with the glob's special characters escaped. Empty
// when no line can hold the path (it has a control character, which could end the line or
// hide what the line says).
std::string ignoreLineFor(std::string_view code, const std::string& path, const std::string& folder);

// The ignore file for a program at path (a file or a bundle): in the folder that holds it,
// or, for a path inside a bundle, in the folder that holds the outermost bundle, since a file
// added inside a signed bundle breaks its seal.
std::string ignoreFileBeside(const std::string& path);

// Adds line to the ignore file at path, making the file when it is not there. Only a regular
// file that the user owns is written, never one reached through a symbolic link: the folder
// may come from someone else. False, with the reason in why, when it cannot be written.
bool appendIgnoreLine(const std::string& path, const std::string& line, std::string* why);

}  // namespace obrelle
