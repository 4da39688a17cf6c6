// What a text stub (".tbd") says its library exports: the names a program bound to that
// library may find in it, for one architecture. The stub's identity is read by TextStub.h.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "inspection/TextStub.h"

namespace obrelle {

// What a stub says its library exports for one architecture.
struct TextStubSymbols {
  std::vector<std::string> exports;              // sorted, unique: symbol names as the loader binds them
  std::vector<std::string> reexportedLibraries;  // install names, in the stub's order
};

// The exports of the library that textStubInfoOfFile would read from the same stub (the one
// whose install name is wantedInstallName, else the first or main one): every symbol of its
// export and re-export sections whose architectures or targets include architecture ("arm64",
// "x86_64", "arm64e"; empty means every target), plain, weak and thread-local alike, and its
// Objective-C classes, exception types and instance variables under the names the loader
// binds (_OBJC_CLASS_$_X and _OBJC_METACLASS_$_X; .objc_class_name_X on 32-bit Intel macOS,
// whose Objective-C runtime has no other). A stub that does not list the architecture gives
// nothing. Raises MalformedTextStub as textStubInfoOfFile does.
TextStubSymbols textStubSymbolsOfFile(const std::string& path, const std::string& wantedInstallName,
                                      const std::string& architecture);

// The same from the stub's bytes, which may be anything; sourceName names the stub in messages.
TextStubSymbols textStubSymbolsFromData(std::string_view text, const std::string& sourceName,
                                        const std::string& wantedInstallName, const std::string& architecture);

}  // namespace obrelle
