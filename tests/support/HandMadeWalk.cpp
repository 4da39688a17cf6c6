#include "support/HandMadeWalk.h"

namespace obrelle::test {

HandMadeFile::HandMadeFile(std::string path) : record_(std::make_shared<FileRecord>()) {
  record_->kind = RecordKind::Inspected;
  record_->path = std::move(path);
}

HandMadeFile& HandMadeFile::library(std::string installName, std::string resolved, FoundBy how) {
  Library library;
  library.entry.installName = std::move(installName);
  library.entry.currentVersion = "1.0.0";
  library.entry.compatibilityVersion = "1.0.0";
  library.entry.loadCommandFields = LoadCommandFields({{"cmd", "LC_LOAD_DYLIB"}});
  if (resolved.empty()) {
    library.walked.kind = LibraryKind::NotFound;
  } else {
    library.walked.kind = LibraryKind::File;
    library.walked.foundBy = std::move(how);
    library.walked.resolved = std::make_shared<const std::string>(std::move(resolved));
  }
  libraries_.push_back(std::move(library));
  return *this;
}

HandMadeFile& HandMadeFile::weakLibrary(std::string installName, std::string resolved) {
  library(std::move(installName), std::move(resolved));
  libraries_.back().entry.loadCommandFields = LoadCommandFields({{"cmd", "LC_LOAD_WEAK_DYLIB"}});
  return *this;
}

HandMadeFile& HandMadeFile::finding(Severity severity, std::string code, std::string text) {
  addFinding(findings_, severity, code, std::move(text));
  return *this;
}

HandMadeFile& HandMadeFile::libraryFinding(Severity severity, std::string code, std::string text) {
  addFinding(libraries_.back().walked.findings, severity, code, std::move(text));
  return *this;
}

HandMadeFile& HandMadeFile::triedPaths(std::vector<std::string> paths) {
  libraries_.back().walked.triedPaths = std::move(paths);
  return *this;
}

HandMadeFile& HandMadeFile::rpaths(std::vector<std::string> rpaths) {
  record_->rpaths = std::move(rpaths);
  return *this;
}

HandMadeFile& HandMadeFile::header(std::string cputype, std::string filetype, std::string cpusubtype,
                                   std::string flags) {
  MachHeader header;
  header.cputype = ListedNumber::fromText(std::move(cputype));
  if (!cpusubtype.empty()) header.cpusubtype = ListedNumber::fromText(std::move(cpusubtype));
  header.filetype = ListedNumber::fromText(std::move(filetype));
  if (!flags.empty()) header.flags = ListedNumber::fromText(std::move(flags));
  record_->header = std::move(header);
  return *this;
}

HandMadeFile& HandMadeFile::architectures(std::vector<std::string> names) {
  record_->architectures = std::move(names);
  return *this;
}

WalkedFile HandMadeFile::take() {
  WalkedFile file;
  file.kind = LibraryKind::File;
  record_->libraries.emplace();
  for (const Library& library : libraries_) record_->libraries->push_back(library.entry);
  file.findings = std::move(findings_);
  if (!libraries_.empty()) {
    file.libraries.emplace();
    for (std::size_t i = 0; i < libraries_.size(); ++i) {
      WalkedLibrary walked = std::move(libraries_[i].walked);
      walked.entry = std::shared_ptr<const LibraryEntry>(record_, &(*record_->libraries)[i]);
      file.libraries->push_back(std::move(walked));
    }
  }
  file.record = std::move(record_);
  return file;
}

WalkedFile notFoundFile(const std::string& name) {
  WalkedFile file;
  file.kind = LibraryKind::NotFound;
  file.name = name;
  file.addFinding(Severity::Error, code::kMissingLibrary, "file not at it's intended place " + name);
  return file;
}

WalkedFile uncheckedSystemFile(const std::string& name) {
  WalkedFile file;
  file.kind = LibraryKind::UncheckedSystemLibrary;
  file.name = name;
  file.addFinding(Severity::Comment, code::kSystemNotChecked, "system library, not on this machine: not checked");
  return file;
}

WalkResult walkOf(std::vector<WalkedFile> files) {
  WalkResult result;
  for (WalkedFile& file : files) {
    std::string key = file.path();
    result.emplace(std::move(key), std::move(file));
  }
  return result;
}

ShownWalkRef shownWalkOf(std::vector<WalkedFile> files, ShownName shown) {
  return std::make_shared<const ShownWalk>(walkOf(std::move(files)), std::move(shown));
}

}  // namespace obrelle::test
