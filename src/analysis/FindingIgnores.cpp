#include "analysis/FindingIgnores.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <map>

#include "foundation/CStringText.h"
#include "foundation/DisplayText.h"
#include "foundation/FileManager.h"
#include "foundation/PathString.h"
#include "foundation/Records.h"

namespace obrelle {

namespace {

bool isKnownCode(std::string_view code) {
  return std::any_of(std::begin(code::kAll), std::end(code::kAll), [&](const char* c) { return code == c; });
}

// A glob as it is matched: relative ones with "/" are taken from folder.
std::string anchoredGlob(std::string_view glob, const std::string& folder) {
  // One that begins with "*" already reaches every folder; one that begins with "@" is an
  // install name, the key of a library that was not found.
  if (glob.empty() || glob.find('/') == std::string_view::npos || isAbsolutePath(glob) || glob.front() == '*' ||
      glob.front() == '@')
    return std::string(glob);
  while (glob.starts_with("./")) glob.remove_prefix(2);
  return absolutePathInFolder(glob, folder);
}

// Adds the rule, or says why it cannot be one.
void addRule(IgnoreRules& into, std::string_view code, std::string_view glob, const std::string& folder,
             const std::string& where) {
  if (!isKnownCode(code)) {
    into.errors.push_back(where + "unknown code '" + std::string(code) + "' (obrelle-report --explain all lists them)");
    return;
  }
  into.rules.push_back({std::string(code), anchoredGlob(glob, folder)});
}

// Whether a record's finding repeats one about the library entry: the loader says it with the
// library's install name or file name first ("libfoo.dylib version:1.0.0 actual:2.0.0"), or in
// the entry's own words. Several architectures' findings merged begin with their names.
// own: the entry's findings of the finding's severity, as shown.
bool repeatsFindingOf(const std::string& text, const std::string& code, const std::string& name,
                      const std::vector<Finding>& own) {
  if (name.empty()) return false;
  if (std::none_of(own.begin(), own.end(), [&](const Finding& f) { return f.code == code; })) return false;
  std::vector<std::string_view> texts{text};
  if (const std::size_t colon = text.find(": "); colon != std::string::npos)
    texts.push_back(std::string_view(text).substr(colon + 2));
  const std::string file = lastPathComponent(name);
  for (const std::string_view one : texts)
    if (one.starts_with(name + " ") || (!file.empty() && one.starts_with(file + " "))) return true;
  return std::any_of(own.begin(), own.end(), [&](const Finding& f) { return f.code == code && f.text == text; });
}

// The counted findings of one severity, each as shown.
std::vector<Finding> shownFindings(const std::vector<Finding>& findings, Severity severity, const ShownName& shown) {
  std::vector<Finding> list;
  for (const Finding& finding : findings)
    if (finding.severity == severity && !finding.ignored && !finding.inBaseline)
      list.push_back({shown(finding.text), finding.code, severity});
  return list;
}

}  // namespace

std::vector<std::string> findingSubjectsOfFile(const WalkedFile& file, const std::string& key,
                                               const ShownName& shownAs) {
  const auto shown = [&shownAs](const std::string& text) { return shownBy(shownAs, text); };
  std::vector<std::string> subjects(file.findings.size(), shown(key));
  if (!file.libraries) return subjects;
  for (const Severity severity : kFindingSeverities) {
    std::vector<std::vector<Finding>> entryFindings;
    for (const WalkedLibrary& library : *file.libraries)
      entryFindings.push_back(shownFindings(library.findings, severity, shown));
    for (std::size_t i = 0; i < file.findings.size(); ++i) {
      const Finding& finding = file.findings[i];
      if (finding.severity != severity || finding.ignored || finding.inBaseline) continue;
      const std::string text = shown(finding.text);
      for (std::size_t j = 0; j < file.libraries->size(); ++j) {
        const WalkedLibrary& library = (*file.libraries)[j];
        if (repeatsFindingOf(text, finding.code, shown(library.installName()), entryFindings[j])) {
          subjects[i] = shown(library.recordKey());
          break;
        }
      }
    }
  }
  return subjects;
}

namespace {

std::size_t ignoreIn(std::vector<Finding>& findings, const std::vector<IgnoreRule>& rules,
                     const std::vector<std::string>& subjects) {
  std::size_t moved = 0;
  for (std::size_t i = 0; i < findings.size(); ++i) {
    Finding& finding = findings[i];
    if (finding.ignored || finding.inBaseline) continue;
    if (std::none_of(rules.begin(), rules.end(),
                     [&](const IgnoreRule& r) { return ignoreRuleMatches(r, finding.code, subjects[i]); }))
      continue;
    finding.ignored = true;
    ++moved;
  }
  return moved;
}

// A bundle's folder: named as one, or holding what makes one.
bool isBundleFolder(const std::string& path) {
  static constexpr std::string_view kBundleExtensions[] = {".app",    ".framework", ".bundle",
                                                           ".plugin", ".appex",     ".xpc"};
  bool isFolder = false;
  if (!FileManager::defaultManager().fileExistsAtPath(path, &isFolder) || !isFolder) return false;
  const std::string name = lastPathComponent(path);
  for (const std::string_view extension : kBundleExtensions)
    if (name.size() > extension.size() && name.ends_with(extension)) return true;
  return FileManager::defaultManager().fileExistsAtPath(path + "/Contents/Info.plist", nullptr);
}

std::string whatKindOfFile(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "no regular file";
}

// Tens of thousands of rules: far more than any list of accepted findings.
constexpr std::size_t kLargestIgnoreFile = std::size_t(1) << 20;

// Closes a file descriptor at the end of its scope.
struct FileDescriptor {
  int fd;
  explicit FileDescriptor(int f) : fd(f) {}
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
};

}  // namespace

IgnoreRules ignoreRuleFromArgument(std::string_view argument, const std::string& folder) {
  IgnoreRules parsed;
  const std::size_t colon = argument.find(':');
  if (colon == std::string_view::npos)
    addRule(parsed, argument, {}, folder, "--ignore: ");
  else
    addRule(parsed, argument.substr(0, colon), argument.substr(colon + 1), folder, "--ignore: ");
  return parsed;
}

IgnoreRules ignoreRulesFromText(std::string_view text, const std::string& folder) {
  IgnoreRules parsed;
  std::size_t lineNumber = 0;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trimmed(text.substr(start, end - start));
    start = end + 1;
    ++lineNumber;
    if (line.empty() || line.front() == '#') continue;
    const auto codeEnd = std::find_if(line.begin(), line.end(), [](char c) { return isCSpace(c); });
    const std::string_view code = line.substr(0, static_cast<std::size_t>(codeEnd - line.begin()));
    const std::string_view glob = trimmed(line.substr(code.size()));
    addRule(parsed, code, glob, folder, "line " + std::to_string(lineNumber) + ": ");
  }
  return parsed;
}

IgnoreRules ignoreRulesFromFile(const std::string& path) {
  // Without blocking, so a FIFO in the ignore file's place cannot keep the open waiting for
  // a writer; what it is is asked of the open file, so nothing can be swapped in between.
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.fd < 0) {
    if (errno == ENOENT) return {};
    return {{}, {"cannot read " + path + ": " + std::strerror(errno)}, {}};
  }
  struct stat status {};
  if (::fstat(file.fd, &status) != 0) return {{}, {"cannot read " + path + ": " + std::strerror(errno)}, {}};
  if (!S_ISREG(status.st_mode))
    return {
        {}, {}, {displayText(path) + " is " + whatKindOfFile(status.st_mode) + ", not an ignore file: passed over"}};
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return {{}, {"cannot read " + path + ": " + std::strerror(errno)}, {}};
    }
    text.append(buffer, static_cast<std::size_t>(got));
    // A file this large holds no list of accepted findings: it is not read into memory whole.
    if (text.size() > kLargestIgnoreFile)
      return {
          {}, {"cannot read " + path + ": it is larger than " + std::to_string(kLargestIgnoreFile >> 20) + " MiB"}, {}};
  }
  IgnoreRules parsed = ignoreRulesFromText(text, stringByDeletingLastPathComponent(path));
  for (std::string& error : parsed.errors) error = path + ", " + error;
  return parsed;
}

bool ignoreRuleMatches(const IgnoreRule& rule, std::string_view code, const std::string& path) {
  if (rule.code != code) return false;
  if (rule.glob.empty()) return true;
  const std::string subject = rule.glob.find('/') == std::string::npos ? lastPathComponent(path) : path;
  return fnmatch(rule.glob.c_str(), subject.c_str(), 0) == 0;
}

std::size_t applyIgnoreRules(WalkResult& result, const std::vector<IgnoreRule>& rules, const ShownName& shownAs) {
  if (rules.empty()) return 0;
  const ShownName shown = shownAs ? shownAs : [](const std::string& name) { return name; };
  std::size_t moved = 0;
  for (auto& [key, file] : result) {
    // Before any entry's finding moves: a file's repeat of one is told by the entry's.
    const std::vector<std::string> subjects = findingSubjectsOfFile(file, key, shown);
    if (file.libraries)
      for (WalkedLibrary& library : *file.libraries)
        moved += ignoreIn(library.findings, rules,
                          std::vector<std::string>(library.findings.size(), shown(library.recordKey())));
    moved += ignoreIn(file.findings, rules, subjects);
  }
  return moved;
}

std::string ignoreLineFor(std::string_view code, const std::string& path, const std::string& folder) {
  if (std::any_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
    return {};
  std::string shown = path;
  const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
  if (!folder.empty() && shown.starts_with(prefix) && shown.size() > prefix.size()) shown.erase(0, prefix.size());
  // Escaped, so the line accepts this one file and no other that the glob would match.
  std::string glob;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const char c = shown[i];
    // Spaces at either end would be trimmed off the line; a bracket keeps them.
    if (isCSpace(static_cast<unsigned char>(c)) && (i == 0 || i + 1 == shown.size())) {
      glob += std::string("[") + c + "]";
      continue;
    }
    if (c == '*' || c == '?' || c == '[' || c == '\\') glob += '\\';
    glob += c;
  }
  // A file name alone would match that name in every folder: keep a "/" in the glob. An
  // install name (a library that was not found) stands as it is.
  if (glob.find('/') == std::string::npos && !glob.starts_with('@')) glob = "./" + glob;
  return std::string(code) + " " + glob;
}

std::string ignoreFileBeside(const std::string& path) {
  std::string holder = stringByDeletingLastPathComponent(path);
  // The outermost bundle wins: a framework inside an application is still inside it.
  for (std::string folder = path;;) {
    if (isBundleFolder(folder)) holder = stringByDeletingLastPathComponent(folder);
    std::string up = stringByDeletingLastPathComponent(folder);
    if (up.empty() || up == folder) break;
    folder = std::move(up);
  }
  return stringByAppendingPathComponent(holder, kIgnoreFileName);
}

bool appendIgnoreLine(const std::string& path, const std::string& line, std::string* why) {
  auto refuse = [&](const std::string& reason) {
    if (why) *why = "cannot write " + path + ": " + reason;
    return false;
  };
  const FileDescriptor file(
      ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644));
  if (file.fd < 0)
    return refuse(errno == ELOOP ? std::string("it is a symbolic link") : std::string(std::strerror(errno)));
  struct stat status {};
  if (::fstat(file.fd, &status) != 0) return refuse(std::strerror(errno));
  if (!S_ISREG(status.st_mode)) return refuse("it is " + whatKindOfFile(status.st_mode));
  if (status.st_uid != ::geteuid()) return refuse("it belongs to another user");
  // A last line without its line break would run into the new one.
  std::string text;
  if (char last = '\n'; status.st_size > 0 && ::pread(file.fd, &last, 1, status.st_size - 1) == 1 && last != '\n')
    text = "\n";
  text += line + "\n";
  for (std::size_t written = 0; written < text.size();) {
    const ssize_t put = ::write(file.fd, text.data() + written, text.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return refuse(std::strerror(errno));
    written += static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace obrelle
