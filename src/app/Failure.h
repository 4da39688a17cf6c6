// The text of a failure that leaves a handler or a walk.
#pragma once

#include <exception>
#include <string>

namespace obrelle {

// "name: reason" for the platform's exceptions, the message for others.
std::string describeException(const std::exception_ptr& failure);

}  // namespace obrelle
