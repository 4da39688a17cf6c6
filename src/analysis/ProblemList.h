// A result's problems as a compiler lists its errors: one row per problem, the worst first.
// The walk writes one problem in several places (a missing library is an error on the entry
// that names it, on the file that lists it and on the name's own record); the list names it
// once.
#pragma once

#include <string>
#include <vector>

#include "foundation/InfoValue.h"
#include "foundation/Records.h"

namespace obrelle {

struct Problem {
  Severity severity = Severity::None;
  std::string code;
  // What it is about: the library for a library's problem, else the file.
  std::string subject;
  std::string text;
  // Where it is shown best: the record under recordKey, and its library entry at entryIndex
  // (-1: the record's own row).
  std::string recordKey;
  int entryIndex = -1;
};

// The errors and warnings of result (comments are none: they say what was not checked), each
// problem once, where it first stands: mainExecutable's record first, then the others in key
// order, each record's library entries before its own findings. Errors first, then warnings,
// each in that order. Ignored findings are no problems.
std::vector<Problem> problemsOf(const InfoDictionary& result, const std::string& mainExecutable);

}  // namespace obrelle
