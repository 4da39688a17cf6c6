#include <gtest/gtest.h>

#include "foundation/SymbolNames.h"

namespace obrelle {
namespace {

// C++ names read as declarations; C names, Objective-C names and anything the demangler
// refuses stay as they are, so nothing is ever lost from a finding.
TEST(SymbolNames, CxxNamesAreDemangledAndOthersKept) {
  const struct {
    const char* raw;
    const char* shown;
  } cases[] = {
      {"__ZN3foo3barEv", "foo::bar()"},
      {"__ZNSt3__16vectorIiNS_9allocatorIiEEE9push_backERKi",
       "std::__1::vector<int, std::__1::allocator<int> >::push_back(int const&)"},
      {"_main", "_main"},
      {"_OBJC_CLASS_$_NSObject", "_OBJC_CLASS_$_NSObject"},
      {"__Z", "__Z"},
      {"__Zbroken(", "__Zbroken("},
      {"_ZN3foo3barEv", "_ZN3foo3barEv"},  // no Mach-O underscore before it: not a C++ symbol here
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(demangledSymbolName(c.raw), c.shown) << c.raw;
}

}  // namespace
}  // namespace obrelle
