// The process-wide registry of classes by name: code that is loaded at run time (a plug-in
// bundle) enters its classes here from a static initializer while it is being loaded, and
// the rest of the program finds them by name only, so it links nothing of the plug-in.
//
// A plug-in resolves this registry from the application itself: the programs that load
// plug-ins export their symbols (ENABLE_EXPORTS), so there is one registry per process.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace obrelle {

// The class-level side of a class that can be found by name. Interfaces for what a class
// offers derive from it; a caller asks for the interface it needs with dynamic_cast.
class ClassObject {
 public:
  virtual ~ClassObject();
};

class ClassRegistry {
 public:
  static ClassRegistry& shared();

  // Enters cls under name. The first class of a name stays: a later one of the same name
  // is not entered and the call gives false. cls must live as long as the process.
  bool registerClass(std::string name, const ClassObject& cls);
  // The class entered under name, or null when none is present.
  const ClassObject* classNamed(std::string_view name) const;

 private:
  ClassRegistry() = default;

  mutable std::mutex lock_;
  std::map<std::string, const ClassObject*, std::less<>> classes_;
};

}  // namespace obrelle
