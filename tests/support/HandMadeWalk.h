// Walk results made by hand, for the tests of what reads them: a file's record and what a
// walk found, in a few calls.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analysis/ShownWalk.h"
#include "analysis/WalkedFile.h"

namespace obrelle::test {

class HandMadeFile {
 public:
  // An inspected file at path.
  explicit HandMadeFile(std::string path);

  // The record itself, to set what the calls below do not.
  FileRecord& record() { return *record_; }
  // A library the file lists, found at resolved (by how); empty resolved: found nowhere.
  HandMadeFile& library(std::string installName, std::string resolved = {}, FoundBy how = FoundBy(HowFound::Path));
  // A library the file links weakly (LC_LOAD_WEAK_DYLIB).
  HandMadeFile& weakLibrary(std::string installName, std::string resolved = {});
  // A finding of the file's own; libraryFinding, of the last library added.
  HandMadeFile& finding(Severity severity, std::string code, std::string text);
  HandMadeFile& libraryFinding(Severity severity, std::string code, std::string text);
  // Where the last library added was looked for.
  HandMadeFile& triedPaths(std::vector<std::string> paths);
  HandMadeFile& rpaths(std::vector<std::string> rpaths);
  // Header numbers as a listing gives them: "16777223", "2"; the subtype and flags only when
  // given.
  HandMadeFile& header(std::string cputype, std::string filetype, std::string cpusubtype = {}, std::string flags = {});
  HandMadeFile& architectures(std::vector<std::string> names);

  // The file as a walk would hold it; the builder is spent.
  WalkedFile take();

 private:
  struct Library {
    LibraryEntry entry;
    WalkedLibrary walked;
  };
  std::shared_ptr<FileRecord> record_;
  std::vector<Finding> findings_;
  std::vector<Library> libraries_;
};

// A name the walk found nowhere, with its "library not found" error.
WalkedFile notFoundFile(const std::string& name);
// A system name not on this machine, with its comment.
WalkedFile uncheckedSystemFile(const std::string& name);

// A result of files, each under its own path.
WalkResult walkOf(std::vector<WalkedFile> files);
// The same, shared, as the window holds it.
ShownWalkRef shownWalkOf(std::vector<WalkedFile> files, ShownName shown = {});

}  // namespace obrelle::test
