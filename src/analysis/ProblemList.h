// A result's problems as a compiler lists its errors: one row per problem, the worst first.
// The walk writes one problem in several places (a missing library is an error on the entry
// that names it, on the file that lists it and on the name's own record); the list names it
// once.
#pragma once

#include <string>
#include <vector>

#include "analysis/ShownWalk.h"
#include "foundation/Records.h"

namespace obrelle {

struct Problem {
  Severity severity = Severity::None;
  std::string code;
  // What it is about: the library for a library's problem, else the file; as shown.
  std::string subject;
  std::string text;
  // Where it is shown best: the file under the shown key recordKey, and its library at
  // entryIndex (-1: the file's own row).
  std::string recordKey;
  int entryIndex = -1;
};

// The errors and warnings of result (comments are none: they say what was not checked), each
// problem once, where it first stands: mainExecutable's file first, then the others in key
// order, each file's libraries before its own findings. Errors first, then warnings, each in
// that order. Findings that a rule accepted or a baseline holds are no problems.
std::vector<Problem> problemsOf(const ShownWalk& result, const std::string& mainExecutable);

}  // namespace obrelle
