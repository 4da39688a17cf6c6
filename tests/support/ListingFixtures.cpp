#include "support/ListingFixtures.h"

#include "support/MachOFixtures.h"

namespace obrelle::testing {

namespace fs = std::filesystem;

namespace {

fs::path weakDylib() {
  FixtureRecipe recipe;
  recipe.name = "libweak.dylib";
  recipe.kind = FixtureKind::Dylib;
  recipe.installName = "/opt/obrelle/lib/libweak.dylib";
  recipe.currentVersion = "7.0.1";
  recipe.compatibilityVersion = "7.0.0";
  recipe.source = "int weakling(void) { return 2; }\n";
  recipe.libraries = {stubLibSystem()};
  return buildFixture(recipe);
}

fs::path bundle() {
  FixtureRecipe recipe;
  recipe.name = "plugin.bundle";
  recipe.kind = FixtureKind::Bundle;
  recipe.source = "int plugin(void) { return 3; }\n";
  recipe.libraries = {stubLibSystem()};
  return buildFixture(recipe);
}

}  // namespace

fs::path fooDylib(const char* target) {
  FixtureRecipe recipe;
  recipe.name = "libfoo.dylib";
  recipe.kind = FixtureKind::Dylib;
  recipe.target = target;
  recipe.installName = "@rpath/libfoo.dylib";
  recipe.currentVersion = "2.3.4";
  recipe.compatibilityVersion = "1.0.0";
  recipe.source = "int foo(void) { return 1; }\n";
  recipe.libraries = {stubLibSystem(target)};
  return buildFixture(recipe);
}

fs::path executableWithRpath() {
  FixtureRecipe recipe;
  recipe.name = "tool";
  recipe.source = "int foo(void);\nint weakling(void);\nint main(void) { return foo() + weakling(); }\n";
  recipe.libraries = {fooDylib(kIntel64), stubLibSystem()};
  recipe.extraArgs = {"-Wl,-rpath,@loader_path/../lib", "-Wl,-weak_library," + weakDylib().string()};
  return buildFixture(recipe);
}

fs::path objcImage(const char* target, const char* name) {
  FixtureRecipe recipe;
  recipe.name = name;
  recipe.language = "objective-c";
  recipe.target = target;
  recipe.source =
      "__attribute__((objc_root_class)) @interface Root { void *isa; } + (void)hello; @end\n"
      "@implementation Root + (void)hello {} @end\n"
      "int main(void) { return 0; }\n";
  recipe.libraries = {stubLibSystem(target)};
  return buildFixture(recipe);
}

fs::path object(const char* target, const char* name) {
  FixtureRecipe recipe;
  recipe.name = name;
  recipe.kind = FixtureKind::Object;
  recipe.target = target;
  recipe.source = "int counter;\nint next(void) { return ++counter; }\n";
  return buildFixture(recipe);
}

fs::path universalDylib() { return buildUniversal("libfoo-universal.dylib", {fooDylib(kIntel64), fooDylib(kArm64)}); }

fs::path universalObjects() {
  return buildUniversal(
      "counter-universal.o",
      {object("x86_64h-apple-macos10.13", "counter-h.o"), object("i386-apple-macos10.4", "counter32.o"),
       object(kArm64, "counter-arm64.o"), object("arm64e-apple-macos11", "counter-arm64e.o")},
      {"-segalign", "i386", "8000"});
}

fs::path universalExecutable() {
  return buildUniversal("tool-universal", {objcImage(kIntel64, "objc-intel"), objcImage(kArm64, "objc-arm64")});
}

const std::vector<ListingFixture>& listingFixtures() {
  static const std::vector<ListingFixture> all = {
      {"ExecutableWithRpathAndWeakLibrary", executableWithRpath},
      {"DylibWithVersions", [] { return fooDylib(kIntel64); }},
      {"Arm64Dylib", [] { return fooDylib(kArm64); }},
      {"StubSystemLibrary", [] { return stubLibSystem(); }},
      {"ObjectiveCIntel", [] { return objcImage(kIntel64, "objc-intel"); }},
      {"ObjectiveCArm64", [] { return objcImage(kArm64, "objc-arm64"); }},
      {"Bundle", bundle},
      {"Object64", [] { return object(kIntel64, "counter.o"); }},
      {"Object32", [] { return object("i386-apple-macos10.4", "counter32.o"); }},
      {"Universal", universalDylib},
  };
  return all;
}

}  // namespace obrelle::testing
