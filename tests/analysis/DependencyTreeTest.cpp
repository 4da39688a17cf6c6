// The dependency tree's order that the tree report and the Tree view share, the files that
// load a file, and the rules behind the paths tried for a library not found.
#include <gtest/gtest.h>

#include "analysis/DependencyTree.h"
#include "analysis/TriedPaths.h"
#include "support/HandMadeWalk.h"

namespace obrelle {
namespace {

// Each node as "depth key", with "*" for a file met again and "?" for one without a record.
std::vector<std::string> described(const std::vector<DependencyNode>& nodes) {
  std::vector<std::string> lines;
  for (const DependencyNode& node : nodes)
    lines.push_back(std::to_string(node.depth) + " " + node.key + (node.shownAbove() ? " *" : "") +
                    (node.record ? "" : " ?"));
  return lines;
}

TEST(DependencyTree, LoadOrderFirstPlacesAndRootsNoOneReaches) {
  std::vector<WalkedFile> files;
  files.push_back(test::HandMadeFile("/p/App")
                      .library("@rpath/libb", "/p/libb")
                      .library("/p/liba", "/p/liba")
                      .library("@rpath/libgone")
                      .take());
  files.push_back(test::HandMadeFile("/p/libb").library("/p/liba", "/p/liba").take());
  files.push_back(test::HandMadeFile("/p/liba").library("/p/App", "/p/App").take());  // a cycle
  files.push_back(test::HandMadeFile("/a/Lonely").take());
  const ShownWalk result(test::walkOf(std::move(files)));
  const std::vector<DependencyNode> nodes = dependencyTree(result, {"/p/App"});
  EXPECT_EQ(described(nodes), (std::vector<std::string>{"0 /p/App", "1 /p/libb", "2 /p/liba", "3 /p/App *",
                                                        "1 /p/liba *", "1 @rpath/libgone ?", "0 /a/Lonely"}));
  EXPECT_EQ(nodes[5].entry, &result.file("/p/App")->libraries->at(2));
  EXPECT_EQ(nodes[1].record, result.file("/p/libb"));
  EXPECT_EQ(nodes[4].firstPlace, 2u);
  EXPECT_EQ(nodes[3].firstPlace, 0u);
  EXPECT_EQ(nodes[2].parent, 1u);
  EXPECT_FALSE(nodes[4].last);
  EXPECT_TRUE(nodes[5].last);
  EXPECT_EQ(nodes[0].parent, DependencyNode::kNoParent);

  // A root met before is named again, as the report prints it.
  EXPECT_EQ(described(dependencyTree(result, {"/p/App", "/p/libb"}))[6], "0 /p/libb *");
  EXPECT_TRUE(dependencyTree(ShownWalk(), {}).empty());

  EXPECT_EQ(loadersOf(result, "/p/liba"), (std::vector<std::string>{"/p/App", "/p/libb"}));
  EXPECT_EQ(loadersOf(result, "/p/App"), (std::vector<std::string>{"/p/liba"}));
  EXPECT_TRUE(loadersOf(result, "/a/Lonely").empty());
}

TEST(TriedPaths, EachPathByTextWithTheRuleThatGaveIt) {
  const WalkedFile loader =
      test::HandMadeFile("/b/Contents/MacOS/Tool")
          .rpaths({"@loader_path/../lib", "@executable_path/../Frameworks", "/opt/lib/", "@rpath/odd"})
          .take();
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
    const WalkedFile file = test::HandMadeFile("/any").library(c.name).triedPaths(c.tried).take();
    std::vector<std::string> got;
    for (const TriedPath& path : triedPathsOf(file.libraries->front(), &loader, c.loaderKey, c.mainExecutable))
      got.push_back(path.path + " | " + path.rule);
    EXPECT_EQ(got, c.expected) << c.name;
  }
  const WalkedFile found = test::HandMadeFile("/any").library("@rpath/found", "/found").take();
  EXPECT_TRUE(triedPathsOf(found.libraries->front(), nullptr, "", "").empty());

  // In an archive, each path and run path as shown, and its rule told on those.
  const WalkedFile inArchive = test::HandMadeFile("/any")
                                   .library("@rpath/libx.dylib")
                                   .triedPaths({"/tmp/u/b/Contents/MacOS/../lib/libx.dylib"})
                                   .take();
  const WalkedFile archivedLoader =
      test::HandMadeFile("/tmp/u/b/Contents/MacOS/Tool").rpaths({"/tmp/u/b/Contents/lib"}).take();
  const ShownName shown = [](const std::string& text) {
    return text.starts_with("/tmp/u/") ? "/in/a.zip!/" + text.substr(7) : text;
  };
  std::vector<std::string> got;
  for (const TriedPath& path :
       triedPathsOf(inArchive.libraries->front(), &archivedLoader, "/in/a.zip!/b/Contents/MacOS/Tool", "", shown))
    got.push_back(path.path + " | " + path.rule);
  EXPECT_EQ(got, (std::vector<std::string>{"/in/a.zip!/b/Contents/lib/libx.dylib | rpath /in/a.zip!/b/Contents/lib"}));
}

}  // namespace
}  // namespace obrelle
