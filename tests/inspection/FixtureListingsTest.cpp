// The parsers on listings that the reference tool prints for real fixtures.
#include <gtest/gtest.h>

#include <map>

#include <fstream>

#include "foundation/FileRecordDictionary.h"
#include "inspection/ListingBytes.h"
#include "inspection/OTool.h"
#include "support/MachOFixtures.h"

namespace obrelle {
namespace {

namespace fs = std::filesystem;
using namespace obrelle::testing;

const char* const kFoundationName = "/System/Library/Frameworks/Foundation.framework/Versions/C/Foundation";

std::string listing(const char* option, const fs::path& file) {
  const CommandResult run = runCommand({llvmOtoolPath(), option, file.string()}, {"TZ=UTC"});
  EXPECT_EQ(run.status, 0) << run.output;
  return run.output;
}

// What the record assembly does with the header and linked-library listings.
InfoDictionaryRef recordOf(const fs::path& file) {
  FileRecord record;
  record.header = OTool::machoHeaderFromString(listing("-h", file));
  EXPECT_TRUE(record.header) << file;
  if (record.header)
    OTool::sharedLibraryInfoFromData(bytesOf(listing("-L", file)), record, record.fileType() == kFileTypeDylib);
  return recordDictionary(record);
}

fs::path libfoo() {
  FixtureRecipe recipe;
  recipe.name = "libfoo.2.dylib";
  recipe.kind = FixtureKind::Dylib;
  recipe.source = "int foo(void) { return 2; }\n";
  recipe.installName = "/usr/local/lib/libfoo.2.dylib";
  recipe.currentVersion = "2.3.4";
  recipe.compatibilityVersion = "2.0.0";
  recipe.libraries = {stubLibSystem()};
  return buildFixture(recipe);
}

fs::path foundation() {
  FixtureRecipe recipe;
  recipe.name = "Foundation";
  recipe.kind = FixtureKind::Dylib;
  recipe.language = "objective-c";
  recipe.source =
      "__attribute__((objc_root_class)) @interface NSObject { void *isa; } + (void)load; @end\n"
      "@implementation NSObject + (void)load {} @end\n";
  recipe.installName = kFoundationName;
  recipe.currentVersion = "677.22.0";
  recipe.compatibilityVersion = "300.0.0";
  recipe.libraries = {stubLibSystem()};
  return buildFixture(recipe);
}

fs::path application() {
  FixtureRecipe recipe;
  recipe.name = "app";
  recipe.source = "int foo(void);\nint main(void) { return foo(); }\n";
  recipe.libraries = {libfoo(), foundation(), stubLibSystem()};
  recipe.extraArgs = {"-Wl,-rpath,@loader_path/../lib"};
  return buildFixture(recipe);
}

TEST(FixtureListings, Executable) {
  const InfoDictionaryRef record = recordOf(application());
  const InfoDictionaryRef header = record->dictionaryForKey("header");
  EXPECT_EQ(*header->stringForKey("cputype"), "16777223");
  EXPECT_EQ(*header->stringForKey("cpusubtype"), "3");
  EXPECT_EQ(*header->stringForKey("filetype"), "2");
  EXPECT_EQ(header->stringForKey("flags")->substr(0, 2), "0x");

  EXPECT_FALSE(record->contains("id"));
  EXPECT_FALSE(record->contains("version"));
  const InfoArrayRef libraries = record->arrayForKey("libraries");
  ASSERT_TRUE(libraries);
  ASSERT_EQ(libraries->size(), 3u);
  const InfoDictionaryRef foo = libraries->at(0).dictionary();
  EXPECT_EQ(*foo->stringForKey("path"), "/usr/local/lib/libfoo.2.dylib");
  EXPECT_EQ(*foo->stringForKey("compatibility"), "2.0.0");
  EXPECT_EQ(*foo->stringForKey("version"), "2.3.4");
  const InfoDictionaryRef found = libraries->at(1).dictionary();
  EXPECT_EQ(*found->stringForKey("path"), kFoundationName);
  EXPECT_EQ(*found->stringForKey("version"), "677.22.0 (10.5)");
  EXPECT_EQ(*libraries->at(2).dictionary()->stringForKey("path"), "/usr/lib/libSystem.B.dylib");
}

TEST(FixtureListings, DynamicLibraryAndFoundation) {
  const InfoDictionaryRef foo = recordOf(libfoo());
  EXPECT_EQ(*foo->valueForKeyPath("header.filetype")->string(), "6");
  EXPECT_EQ(*foo->stringForKey("id"), "/usr/local/lib/libfoo.2.dylib");
  EXPECT_EQ(*foo->stringForKey("version"), "2.3.4");
  EXPECT_EQ(*foo->stringForKey("compatibility"), "2.0.0");
  ASSERT_EQ(foo->arrayForKey("libraries")->size(), 1u) << "its own identity line is no entry";

  const InfoDictionaryRef framework = recordOf(foundation());
  EXPECT_EQ(*framework->stringForKey("id"), kFoundationName);
  EXPECT_EQ(*framework->stringForKey("version"), "677.22.0 (10.5)") << "compares equal with the entries that name it";
}

TEST(FixtureListings, LoadCommands) {
  const auto commands = OTool::loadCommandInfoFromData(bytesOf(listing("-l", application())));
  ASSERT_TRUE(commands);
  std::map<std::string, std::map<std::string, std::string>> fields;
  for (const auto& [name, block] : *commands) fields[name].insert(block.begin(), block.end());
  const auto& foo = fields["/usr/local/lib/libfoo.2.dylib"];
  EXPECT_EQ(foo.at("cmd"), "LC_LOAD_DYLIB");
  EXPECT_EQ(foo.at("current/version"), "2.3.4");
  EXPECT_EQ(foo.at("compatibility/version"), "2.0.0");
  EXPECT_EQ(foo.at("time/stamp"), "0/Thu/Jan//1/00:00:00/1970");
  EXPECT_EQ(fields["/usr/lib/dyld"]["cmd"], "LC_LOAD_DYLINKER");
  EXPECT_TRUE(commands->count(kFoundationName));
  EXPECT_TRUE(commands->count("/usr/lib/libSystem.B.dylib"));
  EXPECT_EQ(commands->size(), 4u) << "section names and the rpath are no names";
}

TEST(FixtureListings, ObjectiveCImageInfo) {
  FixtureRecipe recipe;
  recipe.name = "imageinfo";
  recipe.source =
      "__attribute__((section(\"__DATA,__objc_imageinfo\"), used))\n"
      "static const unsigned int image_info[2] = {0, 64};\n"
      "int main(void) { return 0; }\n";
  recipe.libraries = {stubLibSystem()};
  const auto flags = OTool::objImageInfoFromListing(listing("-o", buildFixture(recipe)));
  EXPECT_EQ(flags, "0x40 OBJC_IMAGE_HAS_CATEGORY_CLASS_PROPERTIES");

  // With classes, the reference tool lists their own "flags" lines first, and they win.
  EXPECT_TRUE(OTool::objImageInfoFromListing(listing("-o", foundation())));
  EXPECT_FALSE(OTool::objImageInfoFromListing(listing("-o", libfoo()))) << "no image-info section";
}

}  // namespace
}  // namespace obrelle

namespace obrelle {
namespace {

// The record a real run of the given tool assembles for file.
InfoDictionaryRef assembledWith(const char* tool, const std::filesystem::path& file) {
  setenv("OBRELLE_OTOOL", tool, 1);
  setenv("TZ", "UTC", 1);
  const std::shared_ptr<FileRecord> record = OTool::sharedLibraryInfoOfObjectFile(file.string());
  unsetenv("OBRELLE_OTOOL");
  return record ? recordDictionary(*record) : nullptr;
}

TEST(FixtureListings, RecordsFromOurToolAndTheReferenceAgreeButForObjc) {
  using testing::llvmOtoolPath;
  for (const std::filesystem::path& file : {application(), libfoo(), foundation(), testing::stubLibSystem()}) {
    const InfoDictionaryRef ours = assembledWith(OBRELLE_OTOOL_PATH, file);
    const InfoDictionaryRef reference = assembledWith(llvmOtoolPath(), file);
    ASSERT_TRUE(ours && reference) << file;
    // The reference lists classes before the image info, and their own flags lines win.
    ours->removeObjectForKey("objc");
    reference->removeObjectForKey("objc");
    EXPECT_EQ(ours->description(), reference->description()) << file;
    EXPECT_TRUE(ours->arrayForKey("libraries")) << file;
  }
  const InfoDictionaryRef framework = assembledWith(OBRELLE_OTOOL_PATH, foundation());
  EXPECT_EQ(*framework->valueForKeyPath("objc.flags")->string(), "0x40") << "our tool lists only the image info";
}

TEST(FixtureListings, NoObjectFileWithEitherTool) {
  const auto dir = testing::scratchDirectory("NoObjectFile");
  std::ofstream(dir / "notes.txt") << "0x1 2 3 4 5 6 7 8 is text, not a header\n";
  for (const char* tool : {OBRELLE_OTOOL_PATH, testing::llvmOtoolPath()})
    for (const auto& path : {dir / "notes.txt", dir / "missing", dir})
      EXPECT_EQ(assembledWith(tool, path), nullptr) << tool << " on " << path;
}

}  // namespace
}  // namespace obrelle
