// The dependency tree's order that the tree report and the Tree view share, the files that
// load a file, and the rules behind the paths tried for a library not found.
#include <gtest/gtest.h>

#include "analysis/DependencyTree.h"
#include "analysis/TriedPaths.h"
#include "foundation/Records.h"

namespace obrelle {
namespace {

InfoDictionaryRef entry(const std::string& name, const std::string& resolved = {}) {
  auto e = InfoDictionary::make();
  e->setObject(InfoValue(name), key::kPath);
  if (!resolved.empty()) e->setObject(InfoValue(resolved), key::kResolvedPath);
  return e;
}

InfoDictionaryRef record(const std::string& path, std::vector<InfoDictionaryRef> libraries) {
  auto r = InfoDictionary::make();
  r->setObject(InfoValue(path), key::kPath);
  auto list = InfoArray::make();
  for (auto& library : libraries) list->append(InfoValue(library));
  r->setObject(InfoValue(list), key::kLibraries);
  return r;
}

// Each node as "depth key", with "*" for a file met again and "?" for one without a record.
std::vector<std::string> described(const std::vector<DependencyNode>& nodes) {
  std::vector<std::string> lines;
  for (const DependencyNode& node : nodes)
    lines.push_back(std::to_string(node.depth) + " " + node.key + (node.shownAbove() ? " *" : "") +
                    (node.record ? "" : " ?"));
  return lines;
}

TEST(DependencyTree, LoadOrderFirstPlacesAndRootsNoOneReaches) {
  InfoDictionary result;
  auto nameless = InfoDictionary::make();  // an entry without a name is left out
  result.setObject(InfoValue(record("/p/App", {entry("@rpath/libb", "/p/libb"), entry("/p/liba", "/p/liba"), nameless,
                                               entry("@rpath/libgone")})),
                   "/p/App");
  result.setObject(InfoValue(record("/p/libb", {entry("/p/liba", "/p/liba")})), "/p/libb");
  result.setObject(InfoValue(record("/p/liba", {entry("/p/App", "/p/App")})), "/p/liba");  // a cycle
  result.setObject(InfoValue(record("/a/Lonely", {})), "/a/Lonely");
  const std::vector<DependencyNode> nodes = dependencyTree(result, {"/p/App"});
  EXPECT_EQ(described(nodes), (std::vector<std::string>{"0 /p/App", "1 /p/libb", "2 /p/liba", "3 /p/App *",
                                                        "1 /p/liba *", "1 @rpath/libgone ?", "0 /a/Lonely"}));
  EXPECT_EQ(nodes[4].firstPlace, 2u);
  EXPECT_EQ(nodes[3].firstPlace, 0u);
  EXPECT_EQ(nodes[2].parent, 1u);
  EXPECT_FALSE(nodes[4].last);
  EXPECT_TRUE(nodes[5].last);
  EXPECT_EQ(nodes[0].parent, DependencyNode::kNoParent);

  // A root met before is named again, as the report prints it.
  EXPECT_EQ(described(dependencyTree(result, {"/p/App", "/p/libb"}))[6], "0 /p/libb *");
  EXPECT_TRUE(dependencyTree(InfoDictionary(), {}).empty());

  EXPECT_EQ(loadersOf(result, "/p/liba"), (std::vector<std::string>{"/p/App", "/p/libb"}));
  EXPECT_EQ(loadersOf(result, "/p/App"), (std::vector<std::string>{"/p/liba"}));
  EXPECT_TRUE(loadersOf(result, "/a/Lonely").empty());
}

TEST(TriedPaths, EachPathByTextWithTheRuleThatGaveIt) {
  auto loader = record("/b/Contents/MacOS/Tool", {});
  auto rpaths = InfoArray::make();
  for (const char* rpath : {"@loader_path/../lib", "@executable_path/../Frameworks", "/opt/lib/", "@rpath/odd"})
    rpaths->append(InfoValue(std::string(rpath)));
  loader->setObject(InfoValue(rpaths), key::kRpaths);
  const struct {
    const char* name;
    std::vector<std::string> tried;
    std::string loaderKey;
    std::string mainExecutable;
    std::vector<std::string> expected;  // "path | rule"
  } cases[] = {
      {"@rpath/libx.dylib",
       {"/b/Contents/MacOS/../lib/libx.dylib", "/a/Frameworks/libx.dylib", "/opt/lib/libx.dylib", "/else/libx.dylib",
        "... and 3 more"},
       "/b/Contents/MacOS/Tool",
       "/a/MacOS/Main",
       {"/b/Contents/lib/libx.dylib | rpath @loader_path/../lib",
        "/a/Frameworks/libx.dylib | rpath @executable_path/../Frameworks", "/opt/lib/libx.dylib | rpath /opt/lib/",
        "/else/libx.dylib | ", "... and 3 more | "}},
      // Without the main executable, its rule cannot be told.
      {"@rpath/libx.dylib",
       {"/a/Frameworks/libx.dylib"},
       "/b/Contents/MacOS/Tool",
       "",
       {"/a/Frameworks/libx.dylib | "}},
      // A ".." climbs by text only out of the folder of the loader or of the main executable,
      // which hold no link; anywhere else a link before it decides where it leads.
      {"@executable_path/../Frameworks/liby.dylib",
       {"/a/MacOS/../Frameworks/liby.dylib"},
       "/b/Contents/MacOS/Tool",
       "/a/MacOS/Main",
       {"/a/Frameworks/liby.dylib | @executable_path"}},
      {"@executable_path/../Frameworks/liby.dylib",
       {"/a/MacOS/../Frameworks/liby.dylib"},
       "",
       "",
       {"/a/MacOS/../Frameworks/liby.dylib | @executable_path"}},
      {"@loader_path/../../link/../libz.dylib",
       {"/b/Contents/MacOS/../../link/../libz.dylib"},
       "/b/Contents/MacOS/Tool",
       "",
       {"/b/link/../libz.dylib | @loader_path"}},
      {"@loader_path/libz.dylib", {"/b//lib/./libz.dylib"}, "", "", {"/b/lib/libz.dylib | @loader_path"}},
      {"/usr/lib/libw.dylib", {"/sdk/usr/lib/libw.dylib"}, "", "", {"/sdk/usr/lib/libw.dylib | "}},
  };
  for (const auto& c : cases) {
    auto item = entry(c.name);
    auto tried = InfoArray::make();
    for (const std::string& path : c.tried) tried->append(InfoValue(path));
    item->setObject(InfoValue(tried), key::kTriedPaths);
    std::vector<std::string> got;
    for (const TriedPath& path : triedPathsOf(*item, loader.get(), c.loaderKey, c.mainExecutable))
      got.push_back(path.path + " | " + path.rule);
    EXPECT_EQ(got, c.expected) << c.name;
  }
  EXPECT_TRUE(triedPathsOf(*entry("@rpath/found"), nullptr, "", "").empty());
}

}  // namespace
}  // namespace obrelle
