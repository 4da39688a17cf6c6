// Real Mach-O fixtures for tests, built at test time from our own small C and Objective-C
// sources with clang and ld64.lld, and cached in the build tree so a suite builds each once.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace obrelle::testing {

enum class FixtureKind { Executable, Dylib, Bundle, Object };

inline constexpr const char* kIntel64 = "x86_64-apple-macos10.13";
inline constexpr const char* kArm64 = "arm64-apple-macos11";

struct FixtureRecipe {
  std::string name;  // the product's file name
  FixtureKind kind = FixtureKind::Executable;
  std::string source;          // the program text
  std::string language = "c";  // "c" or "objective-c"
  std::string target = kIntel64;
  std::string installName;                       // dylibs: the name they give themselves
  std::string currentVersion;                    // dylibs, e.g. "2.3.4"
  std::string compatibilityVersion;              // dylibs, e.g. "1.0.0"
  std::vector<std::filesystem::path> libraries;  // dylibs to link against, in this order
  std::vector<std::string> extraArgs;            // further compiler and linker arguments
  // The folder whose ld64.lld links the fixture (with its trailing slash); empty for lld-14's.
  std::string linkerDirectory;
};

// Builds the fixture, or finds the earlier build of the same recipe, and answers its path.
// Throws std::runtime_error with the compiler's output when the build fails.
std::filesystem::path buildFixture(const FixtureRecipe& recipe);

// The system library every fixture links against: it defines dyld_stub_binder and, for
// Objective-C code, __objc_empty_cache. Its install name is "/usr/lib/libSystem.B.dylib".
std::filesystem::path stubLibSystem(const std::string& target = kIntel64);

// A universal file made of the given thin files, with llvm-lipo; lipoArgs go after the inputs
// (e.g. "-segalign", "i386", "8000" for a slice aligned on 2^15).
std::filesystem::path buildUniversal(const std::string& name, const std::vector<std::filesystem::path>& slices,
                                     const std::vector<std::string>& lipoArgs = {});

// A fresh, empty folder under the build tree for one test to lay files out in.
std::filesystem::path scratchDirectory(const std::string& testName);

struct CommandResult {
  int status = -1;     // the exit status, or -1 when the program did not exit normally
  std::string output;  // standard output and standard error together
};

// Runs a program with an argument vector (no shell); argv[0] is looked up on PATH.
// extraEnvironment ("NAME=value") adds to the inherited environment, replacing a variable of
// the same name.
CommandResult runCommand(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment = {});

// Tool paths found at configure time.
const char* clangPath();
const char* llvmOtoolPath();
const char* llvmLipoPath();
// lld-19's folder, for the linker that writes chained fixups, and llvm-19's readers of symbols.
const char* lld19Directory();

// An arm64 file linked by lld-19, which signs it ad hoc unless extraArgs say otherwise: a
// dylib that defines lib() under "@loader_path/NAME", or an executable that calls lib() when
// it links libraries and does nothing otherwise; the stub libSystem is linked too.
std::filesystem::path arm64Fixture(const std::string& name, FixtureKind kind,
                                   const std::vector<std::filesystem::path>& libraries = {},
                                   const std::vector<std::string>& extraArgs = {});
const char* llvmObjdump19Path();
const char* llvmNm19Path();

}  // namespace obrelle::testing
