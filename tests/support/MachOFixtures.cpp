#include "support/MachOFixtures.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace obrelle::testing {

namespace fs = std::filesystem;

const char* clangPath() { return OBRELLE_TEST_CLANG; }
const char* llvmOtoolPath() { return OBRELLE_TEST_LLVM_OTOOL; }
const char* llvmLipoPath() { return OBRELLE_TEST_LLVM_LIPO; }
const char* lld19Directory() { return OBRELLE_TEST_LLD19_DIR; }
const char* llvmObjdump19Path() { return OBRELLE_TEST_LLVM_OBJDUMP19; }
const char* llvmNm19Path() { return OBRELLE_TEST_LLVM_NM19; }

namespace {

std::uint64_t fnv1a(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string hex(std::uint64_t value) {
  std::ostringstream out;
  out << std::hex << value;
  return out.str();
}

fs::path cacheRoot() { return fs::path(OBRELLE_TEST_FIXTURE_CACHE); }

// Builds into a private folder, then renames it into place, so parallel test processes
// never see half a fixture; the loser of a race keeps the winner's copy.
fs::path buildCached(const std::string& key, const std::string& name,
                     const std::function<std::vector<std::string>(const fs::path& dir)>& commandsFor,
                     const std::function<void(const fs::path& dir)>& prepare) {
  const fs::path finalDir = cacheRoot() / hex(fnv1a(key));
  const fs::path product = finalDir / name;
  if (fs::exists(product)) return product;

  fs::create_directories(cacheRoot());
  const fs::path workDir = cacheRoot() / (hex(fnv1a(key)) + ".tmp." + std::to_string(getpid()));
  fs::remove_all(workDir);
  fs::create_directories(workDir);
  prepare(workDir);
  const CommandResult result = runCommand(commandsFor(workDir));
  if (result.status != 0) throw std::runtime_error("building fixture " + name + " failed:\n" + result.output);

  std::error_code ignored;
  fs::rename(workDir, finalDir, ignored);
  fs::remove_all(workDir, ignored);
  if (!fs::exists(product)) throw std::runtime_error("fixture " + name + " is missing after its build");
  return product;
}

std::string describe(const FixtureRecipe& recipe) {
  std::ostringstream key;
  key << clangPath() << '\n'
      << recipe.name << '\n'
      << static_cast<int>(recipe.kind) << '\n'
      << recipe.language << '\n'
      << recipe.target << '\n'
      << recipe.installName << '\n'
      << recipe.currentVersion << '\n'
      << recipe.compatibilityVersion << '\n'
      << recipe.source << '\n';
  for (const auto& lib : recipe.libraries) key << "lib " << lib.string() << '\n';
  for (const auto& arg : recipe.extraArgs) key << "arg " << arg << '\n';
  if (!recipe.linkerDirectory.empty()) key << "linker " << recipe.linkerDirectory << '\n';
  return key.str();
}

}  // namespace

fs::path buildFixture(const FixtureRecipe& recipe) {
  const bool objc = recipe.language == "objective-c";
  const std::string sourceName = objc ? "source.m" : "source.c";
  return buildCached(
      describe(recipe), recipe.name,
      [&](const fs::path& dir) {
        const std::string linker = recipe.linkerDirectory.empty() ? OBRELLE_TEST_LLD_DIR : recipe.linkerDirectory;
        std::vector<std::string> argv = {clangPath(),    "-target",     recipe.target, "-w",
                                         "-fuse-ld=lld", "-B" + linker, "-nostdlib"};
        switch (recipe.kind) {
          case FixtureKind::Executable:
            break;
          case FixtureKind::Dylib:
            argv.push_back("-shared");
            break;
          case FixtureKind::Bundle:
            argv.push_back("-bundle");
            break;
          case FixtureKind::Object:
            argv.push_back("-c");
            break;
        }
        argv.insert(argv.end(), {"-o", (dir / recipe.name).string(), (dir / sourceName).string()});
        if (!recipe.installName.empty()) argv.push_back("-Wl,-install_name," + recipe.installName);
        if (!recipe.currentVersion.empty()) argv.push_back("-Wl,-current_version," + recipe.currentVersion);
        if (!recipe.compatibilityVersion.empty())
          argv.push_back("-Wl,-compatibility_version," + recipe.compatibilityVersion);
        for (const auto& lib : recipe.libraries) argv.push_back(lib.string());
        argv.insert(argv.end(), recipe.extraArgs.begin(), recipe.extraArgs.end());
        return argv;
      },
      [&](const fs::path& dir) { std::ofstream(dir / sourceName) << recipe.source; });
}

fs::path stubLibSystem(const std::string& target) {
  FixtureRecipe recipe;
  recipe.name = "libSystem.B.dylib";
  recipe.kind = FixtureKind::Dylib;
  recipe.target = target;
  recipe.installName = "/usr/lib/libSystem.B.dylib";
  recipe.currentVersion = "1226.10.1";
  recipe.compatibilityVersion = "1.0.0";
  recipe.source =
      "void dyld_stub_binder(void) __asm__(\"dyld_stub_binder\");\n"
      "void dyld_stub_binder(void) {}\n"
      "void *objc_empty_cache __asm__(\"__objc_empty_cache\");\n"
      "void *objc_empty_cache = 0;\n";
  return buildFixture(recipe);
}

fs::path buildUniversal(const std::string& name, const std::vector<fs::path>& slices,
                        const std::vector<std::string>& lipoArgs) {
  std::string key = std::string("universal\n") + llvmLipoPath() + "\n" + name + "\n";
  for (const auto& slice : slices) key += slice.string() + "\n";
  for (const auto& arg : lipoArgs) key += "arg " + arg + "\n";
  return buildCached(
      key, name,
      [&](const fs::path& dir) {
        std::vector<std::string> argv = {llvmLipoPath(), "-create", "-output", (dir / name).string()};
        for (const auto& slice : slices) argv.push_back(slice.string());
        argv.insert(argv.end(), lipoArgs.begin(), lipoArgs.end());
        return argv;
      },
      [](const fs::path&) {});
}

fs::path scratchDirectory(const std::string& testName) {
  const fs::path dir = fs::path(OBRELLE_TEST_SCRATCH) / (testName + "." + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

CommandResult runCommand(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment) {
  CommandResult result;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);

  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // A variable given in extraEnvironment replaces the inherited one of the same name: the
  // C library's getenv takes the first match, so appending alone would not override.
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const auto& extra : extraEnvironment) replaced = replaced || extra.compare(0, name.size(), name) == 0;
    if (!replaced) envStrings.push_back(entry);
  }
  envStrings.insert(envStrings.end(), extraEnvironment.begin(), extraEnvironment.end());
  std::vector<char*> env;
  for (auto& e : envStrings) env.push_back(e.data());
  env.push_back(nullptr);

  pid_t pid = 0;
  const int spawnError = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawnError != 0) {
    close(fds[0]);
    result.output = argv[0] + ": " + std::strerror(spawnError);
    return result;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n > 0)
      result.output.append(buffer, static_cast<std::size_t>(n));
    else if (n == 0 || errno != EINTR)
      break;
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::filesystem::path arm64Fixture(const std::string& name, FixtureKind kind,
                                   const std::vector<std::filesystem::path>& libraries,
                                   const std::vector<std::string>& extraArgs) {
  FixtureRecipe recipe;
  recipe.name = name;
  recipe.kind = kind;
  if (kind == FixtureKind::Dylib)
    recipe.source = "int lib(void) { return 1; }\n";
  else
    recipe.source =
        libraries.empty() ? "int main(void) { return 0; }\n" : "int lib(void);\nint main(void) { return lib(); }\n";
  recipe.target = kArm64;
  recipe.linkerDirectory = lld19Directory();
  recipe.libraries = libraries;
  recipe.libraries.push_back(stubLibSystem(recipe.target));
  recipe.extraArgs = extraArgs;
  if (kind == FixtureKind::Dylib) recipe.installName = "@loader_path/" + name;
  return buildFixture(recipe);
}

}  // namespace obrelle::testing
