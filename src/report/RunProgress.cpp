#include "report/RunProgress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "foundation/DisplayText.h"

namespace obrelle::report {

RunProgress::RunProgress(bool shown, std::chrono::milliseconds delay)
    : shown_(shown), start_(std::chrono::steady_clock::now()), delay_(delay) {}

void RunProgress::update(std::size_t done, std::size_t found, const std::string& folder) {
  if (!shown_) return;
  const auto now = std::chrono::steady_clock::now();
  // A second's quick run says nothing; after that, ten lines a second at most.
  if (now - start_ < delay_ || (drawn_ && now - lastDrawn_ < std::chrono::milliseconds(100))) return;
  lastDrawn_ = now;
  const std::string counts = std::to_string(done) + " of " + std::to_string(found) + " files inspected, in ";
  std::string where = displayText(folder);
  // One line, or the carriage return could not take it back.
  winsize size{};
  const std::size_t columns = ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 10 ? size.ws_col - 1 : 79;
  // The counts stay whole; a long folder loses its beginning.
  if (counts.size() + where.size() > columns && columns > counts.size() + 3)
    where = "..." + where.substr(where.size() - (columns - counts.size() - 3));
  std::fprintf(stderr, "\r%s%s\033[K", counts.c_str(), where.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void RunProgress::clear() {
  if (!drawn_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  drawn_ = false;
}

}  // namespace obrelle::report
