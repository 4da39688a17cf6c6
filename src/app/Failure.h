// The text of a failure that leaves a handler or a walk, as the status bar shows it.
#pragma once

#include <exception>
#include <string>
#include <vector>

namespace obrelle {

// "name: reason" for the platform's exceptions, the message for others.
std::string describeException(const std::exception_ptr& failure);

// What went wrong with the file at path, for "path: reason": describeException's text, but
// an archive's refusal as its own words, without the archive's path that they begin with.
std::string describeFailureOf(const std::string& path, const std::exception_ptr& failure);

// Failures to inspect files ("path: reason"), in one message for the status bar.
std::string failureMessage(const std::vector<std::string>& failures);

// Runs one handler's work; an exception that would leave it goes to report as
// describeException's text, and is dropped, so the application goes on. Answers whether the
// work finished.
template <typename Work, typename Report>
bool runHandler(Work&& work, Report&& report) {
  try {
    work();
    return true;
  } catch (...) {
    report(describeException(std::current_exception()));
    return false;
  }
}

}  // namespace obrelle
