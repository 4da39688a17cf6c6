/*
 * Turns a caught exception into one line of text by rethrowing it and letting the catch clauses
 * sort it by type, from the platform's own to the unknown.
 */
#include "app/Failure.h"

#include "foundation/Exception.h"
#include "foundation/PathString.h"

namespace obrelle {

std::string describeException(const std::exception_ptr& failure) {
  try {
    // The pointer must hold an exception, as rethrowing a null one is undefined.
    std::rethrow_exception(failure);
  } catch (const PlatformException& e) {
    return e.name() + ": " + e.reason();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

std::string describeFailureOf(const std::string& path, const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const PlatformException& e) {
    if (e.name() != "ArchiveRefused") return describeException(failure);
    // For path "a.zip", the reason "a.zip: bad entry" becomes "bad entry"; a reason that starts
    // otherwise is kept whole.
    const std::string named = path + ": ";
    return e.reason().starts_with(named) ? e.reason().substr(named.size()) : e.reason();
  } catch (...) {
    return describeException(failure);
  }
}

// Each failure of several also goes to standard error, where the whole list is readable.
std::string failureMessage(const std::vector<std::string>& failures) {
  if (failures.size() == 1) return "Could not inspect " + failures.front();
  return "Could not inspect " + std::to_string(failures.size()) + " files: " + componentsJoinedByString(failures, "; ");
}

}  // namespace obrelle
