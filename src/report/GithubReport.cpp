/*
 * Writes one line of workflow command per finding, in list order, leaving out the ignored ones.
 * Text is first made valid UTF-8 and then escaped, so a line break within a message cannot end its
 * command early.
 */
#include "report/GithubReport.h"

#include "foundation/DisplayText.h"

namespace obrelle::report {

namespace {

// One pass over the input, so the "%" of an escape just written is not escaped again. "50%:a"
// becomes "50%25%3Aa" as a property and "50%25:a" as data, where a colon ends nothing.
std::string escaped(std::string_view text, bool property) {
  std::string out;
  for (const char c : text) {
    if (c == '%')
      out += "%25";
    else if (c == '\r')
      out += "%0D";
    else if (c == '\n')
      out += "%0A";
    else if (property && c == ':')
      out += "%3A";
    else if (property && c == ',')
      out += "%2C";
    else
      out += c;
  }
  return out;
}

const char* commandOf(Severity severity) {
  switch (severity) {
    case Severity::Error:
      return "error";
    case Severity::Warning:
      return "warning";
    default:
      return "notice";
  }
}

}  // namespace

std::string githubData(std::string_view text) { return escaped(text, false); }

std::string githubProperty(std::string_view text) { return escaped(text, true); }

std::string githubReport(const std::vector<ListedFinding>& findings, const std::string& workingFolder) {
  std::string out;
  for (const ListedFinding& f : findings) {
    if (f.state == FindingState::Ignored) continue;  // accepted: nothing to annotate
    // Stray bytes as \xNN, so the log stays UTF-8; control characters are left to the escapes.
    std::string text = utf8WithEscapedBytes(f.message());
    // Only the marker tells old findings apart; they keep the command of their severity.
    if (f.state == FindingState::InBaseline) text += " (in baseline)";
    out += std::string("::") + commandOf(f.severity) +
           " file=" + githubProperty(utf8WithEscapedBytes(pathFromFolder(f.file, workingFolder))) +
           ",title=" + githubProperty(f.code) + "::" + githubData(text) + "\n";
  }
  return out;
}

}  // namespace obrelle::report
