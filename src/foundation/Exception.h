// The platform's two failures that Obrelle raises: a broken precondition (an assertion
// failure) and an internal inconsistency such as a listing the parser cannot read. Both
// carry the platform's exception name and the reason text, as the platform's do.
#pragma once

#include <stdexcept>
#include <string>

namespace obrelle {

inline constexpr const char* kInternalInconsistencyException = "NSInternalInconsistencyException";

class PlatformException : public std::runtime_error {
 public:
  PlatformException(std::string name, const std::string& reason) : std::runtime_error(reason), name_(std::move(name)) {}

  const std::string& name() const { return name_; }
  std::string reason() const { return what(); }

 private:
  std::string name_;
};

// Raised when a listing has a form that cannot be read, and for other inconsistencies.
class InternalInconsistency : public PlatformException {
 public:
  explicit InternalInconsistency(const std::string& reason)
      : PlatformException(kInternalInconsistencyException, reason) {}
};

// Raised when a caller breaks a precondition: a programming error, not bad input.
class AssertionFailure : public PlatformException {
 public:
  // condition is the failed test's source text; the reason reads
  // "Invalid parameter not satisfying: <condition>".
  explicit AssertionFailure(const std::string& condition);
};

}  // namespace obrelle

// Checks a precondition every time, in every build.
#define OBRELLE_PARAMETER_ASSERT(condition)                          \
  do {                                                               \
    if (!(condition)) throw ::obrelle::AssertionFailure(#condition); \
  } while (false)
