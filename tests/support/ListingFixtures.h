// The real Mach-O files the listing tests run on: a dylib with versions for both families, an
// executable with an rpath, a dylinker and a weak library, Objective-C images, a bundle,
// objects of both widths and universal files. Built once per suite (see MachOFixtures.h).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace obrelle::testing {

struct ListingFixture {
  std::string name;  // a test-name part
  std::function<std::filesystem::path()> build;
};

// The thin files and the universal dylib, each as one listing of every option shows it.
const std::vector<ListingFixture>& listingFixtures();

std::filesystem::path fooDylib(const char* target);
std::filesystem::path executableWithRpath();
std::filesystem::path objcImage(const char* target, const char* name);
std::filesystem::path object(const char* target, const char* name);
std::filesystem::path universalDylib();
// Universal files as lipo makes them: four objects of both families, the Intel one with a
// subtype of its own and the i386 one on a 2^15 alignment; and an executable of two slices.
std::filesystem::path universalObjects();
std::filesystem::path universalExecutable();

}  // namespace obrelle::testing
