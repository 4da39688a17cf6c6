// Text stubs (".tbd"): what an SDK holds in place of each dynamic library. A stub stands for
// the library it names, so a stub is read for the same identity the linked-library listing
// gives a dynamic library: its install name and its two versions. It lists no libraries.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "foundation/FileRecord.h"

namespace obrelle {

// A stub that cannot be read as one. The text says why, in words fit for a finding
// ("text stub /x/libfoo.tbd: not valid YAML at line 3: ...", "text stub /x/libfoo.tbd has no
// install-name", "text stub /x/libfoo.tbd is larger than 16 MiB").
class MalformedTextStub : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Fills record, of kind TextStub, from the text stub at path the way an inspected dynamic
// library's record is filled: its id (the install name), version and compatibility (three
// parts, "1311.0.0", as the linked-library listing prints them; Foundation's current version
// decorated as decoratedFoundationVersion decorates the listing's), no libraries, and path.
// A stub that holds several libraries (an umbrella with its re-exports inlined) gives the one
// whose install name is wantedInstallName, else its first. Only a regular file of at most
// 16 MiB is read. Raises MalformedTextStub, with record untouched.
void textStubInfoOfFile(const std::string& path, const std::string& wantedInstallName, FileRecord& intoRecord);

// The same from the stub's bytes, which may be anything; sourceName names the stub in
// messages and is the record's "path".
void textStubInfoFromData(std::string_view text, const std::string& sourceName, const std::string& wantedInstallName,
                          FileRecord& intoRecord);

}  // namespace obrelle
