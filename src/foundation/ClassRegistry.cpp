#include "foundation/ClassRegistry.h"

namespace obrelle {

// Out of line, so that the interface's type information has one home (the application)
// and a plug-in's classes are recognised by dynamic_cast on this side.
ClassObject::~ClassObject() = default;

ClassRegistry& ClassRegistry::shared() {
  // Never destroyed: plug-ins are never unloaded, and their classes stay findable until the
  // process ends, also from the destructors of other static objects.
  static ClassRegistry* const registry = new ClassRegistry;
  return *registry;
}

bool ClassRegistry::registerClass(std::string name, const ClassObject& cls) {
  const std::lock_guard guard(lock_);
  return classes_.try_emplace(std::move(name), &cls).second;
}

const ClassObject* ClassRegistry::classNamed(std::string_view name) const {
  const std::lock_guard guard(lock_);
  const auto found = classes_.find(name);
  return found == classes_.end() ? nullptr : found->second;
}

}  // namespace obrelle
