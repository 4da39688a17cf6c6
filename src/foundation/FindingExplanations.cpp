/*
 * Holds a fixed table that pairs each finding code with its usual severity and a paragraph of
 * advice, and answers two questions from it: what a code means, and how severe it usually is. Both
 * lookups walk the table from the top and stop at the first row whose code equals the one asked
 * for, so the two answers for a code come from the same row. An unknown code is an ordinary
 * result, given as an empty optional or as Severity::None. The table is built at compile time and
 * never changes, so the lookups need no setup and can be called in any order and from several
 * threads at once.
 */
#include "foundation/FindingExplanations.h"

#include "foundation/Records.h"

namespace obrelle {

namespace {

// One row of the table. The rows are filled by position, without member names, so the order of the
// members is part of the table's format: code, severity, text. The first and the last have the
// same type, and swapping them here would still compile, but the lookups would then compare the
// long paragraphs with the code asked for and find nothing. The struct owns no memory: its views
// point at characters that must outlive the table, which string literals do. With a std::string in
// place of a view, the constexpr table would no longer be sure to compile.
struct Explanation {
  // The key of the row, compared by content and not by address, so a code read from elsewhere at
  // run time matches as well as the constant does. Give a code one row only: nothing here rejects
  // a second row with the same code, and its severity and text would never be reached, since both
  // lookups stop at the first. The rows use the named constants, not literals, so a misspelt name
  // fails to compile instead of making a row that no finding can match.
  std::string_view code;
  // This is the severity a code normally has, not that of one finding: a Finding carries its own,
  // and that is the one its record is filed under. Related codes may differ here on purpose of
  // their meaning: kGetTaskAllow is a Warning, while kNotarizationGetTaskAllow, about the same
  // entitlement, is an Error because the notary service refuses the code. The rows use Error,
  // Warning and Comment. None must stay out of the table, because usualSeverityOfCode returns it
  // for a code that has no row.
  Severity severity;  // as the README's table of codes gives it
  // Written as adjacent literals that the compiler joins with nothing between them, so each piece
  // but the last must end in its own space: "lists, and a " followed by "library it" reads right,
  // and without that space the words would run together. No piece holds a line break, so whoever
  // shows the text must wrap it. A typical row, such as the first, says what happens, then when it
  // is harmless, then what to do after "Fix:". kVersionDiffers has no "Fix:" part, so code that
  // splits the text at that word must allow for its absence.
  std::string_view text;
};

// Plain ASCII, one paragraph each: the same words are printed by --explain, shown in the
// window's details pane and listed in the man page.
constexpr Explanation kExplanations[] = {
    {code::kMissingLibrary, Severity::Error,
     "When a program starts, the loader opens every library that each of its files lists, and a "
     "library it cannot find ends the launch (\"Library not loaded\"). The finding lists the places "
     "that were tried. It is harmless only for a file that is never loaded this way, such as a "
     "plug-in checked without its host (check it with --together, the host first). Fix: put the "
     "library where the name leads, or change the name the file records: "
     "install_name_tool -change OLD NEW FILE; for an @rpath name, add the folder the library is in: "
     "install_name_tool -add_rpath @loader_path/../Frameworks FILE."},
    {code::kWeakMissing, Severity::Warning,
     "A library linked weakly (-weak_library, -weak_framework) may be absent: the loader starts the "
     "program without it, and every symbol from it is then null. Harmless when the code tests those "
     "symbols before it uses them; otherwise the program crashes at the first call. Fix: ship the "
     "library with the program, or link it normally where it must be there."},
    {code::kIdentity, Severity::Error,
     "A library's install name (its id) is copied into every file that links it, and the loader "
     "looks for the library under that name; an id that does not lead to the library itself, such "
     "as a folder on the build machine, sends those programs to the wrong place. Harmless for a "
     "library that nothing links by name, such as a Node-API add-on or a plug-in that its host "
     "opens by path. Fix: install_name_tool -id @rpath/libx.dylib libx.dylib, and give the files "
     "that link it an rpath to its folder."},
    {code::kPermissions, Severity::Warning,
     "The file's permissions do not let everyone read it and run it (755). The loader maps any "
     "library it can read, so 644 on a library or a plug-in is harmless when the program runs; an "
     "executable without execute permission cannot be started, and a file that other users cannot "
     "read fails for them. Fix: chmod 755 FILE."},
    {code::kOldLibrary, Severity::Warning,
     "The library's file was made more than a year before the system's own libraries: a copy "
     "bundled long ago may lack fixes, or symbols that newer code needs. Harmless when the old build is "
     "kept on purpose. Fix: rebuild the library, or bundle a current release of it."},
    {code::kDuplicateLibrary, Severity::Error,
     "Two files of the program have the same name in different folders. When their install names "
     "differ the loader loads both, and the process holds two copies of the same globals and "
     "classes (the Objective-C runtime warns \"Class X is implemented in both\"), which gives "
     "crashes that are hard to follow. Harmless when the two are different libraries that share a "
     "name. Fix: make every file load one copy: install_name_tool -change OLD NEW FILE on the "
     "files that load the other."},
    {code::kVersionDiffers, Severity::Comment,
     "A file records the current version of each library it was linked against, and the library "
     "found has another. The loader does not check current versions: this only says that the file "
     "was built against another build of the library. No fix is needed unless the two builds "
     "differ in what they export."},
    {code::kCompatibilityMismatch, Severity::Warning,
     "A file records the compatibility version of each library it was linked against, and the "
     "library found has another. The loader of older systems refuses a library whose compatibility "
     "version is lower than the one recorded (\"Incompatible library version\"); a higher one is "
     "accepted. Fix: ship the build of the library that the file was linked against, or link the "
     "file again against the library you ship."},
    {code::kGarbageCollection, Severity::Warning,
     "Objective-C garbage collection was deprecated in OS X 10.8 and removed in macOS 10.12: a "
     "process could not mix code built for it with code that was not, and today's systems do not "
     "load code that requires it. Fix: "
     "build the file again without -fobjc-gc (with ARC or manual reference counting)."},
    {code::kSystemNotChecked, Severity::Comment,
     "The name is in the system's folders (/usr/lib, /System/Library), whose libraries live in the "
     "system's shared cache on macOS 11 and later, and neither this machine nor a system root "
     "holds it, so it could not be checked. Harmless when the library ships with every macOS the "
     "program supports. To check it, give a macOS SDK or a copy of a Mac's system volume: "
     "--sdk DIR, or OBRELLE_SDK."},
    {code::kArchitectureMissing, Severity::Error,
     "The loader loads only the slice of the process's architecture, and this library has none "
     "(\"incompatible architecture\"). Harmless when the program never runs as that architecture. "
     "Fix: build the library for the missing architecture and join the builds: "
     "lipo -create -output libx.dylib libx-arm64.dylib libx-x86_64.dylib."},
    {code::kSliceUnreadable, Severity::Error,
     "A slice of a universal file, or its universal headers, could not be read: the file is "
     "damaged or cut short, and the loader rejects it too. Fix: build or copy the file again; "
     "lipo -detailed_info FILE shows what its headers hold."},
    {code::kPlatformMismatch, Severity::Error,
     "The loader refuses a library built for another platform than the program, such as iOS or a "
     "simulator (\"incompatible platform\"). Fix: link the build of the library made for the "
     "program's platform (for Mac Catalyst, a zippered or Catalyst build)."},
    {code::kMinosNewer, Severity::Warning,
     "The library needs a newer system than the program says it runs on: on a system between the "
     "two the library is refused or misses symbols, and the program does not start. Harmless when "
     "the program is never run there. Fix: raise the program's minimum system "
     "(-mmacosx-version-min, MACOSX_DEPLOYMENT_TARGET) or build the library for the older system."},
    {code::kRpathMissing, Severity::Warning,
     "An absolute rpath, usually a folder of the build machine, that does not exist here. The "
     "loader tries it for every @rpath name, so on another Mac whatever stands at that path is "
     "loaded first. Fix: install_name_tool -delete_rpath PATH FILE, and use rpaths relative to the "
     "file: install_name_tool -add_rpath @loader_path/../Frameworks FILE."},
    {code::kPrefixUndetermined, Severity::Error,
     "A name that begins with @executable_path or @loader_path, in a file with no executable or "
     "loader to stand for it here, such as a library inspected on its own. The loader works it out "
     "when a program loads the library. Fix: inspect the library together with the program that "
     "loads it: obrelle-report --together APP LIBRARY."},
    {code::kNotMachO, Severity::Error,
     "The file, or what stands at a library's name, is not a Mach-O file (or is a folder), and the "
     "loader cannot load it (\"not a mach-o file\"). A text stub (.tbd) is for the linker only. "
     "Harmless for a file given by mistake. Fix: put the built library there."},
    {code::kAttributesUnknown, Severity::Error,
     "The file's attributes (permissions, owner, dates) could not be read, usually for lack of "
     "permission on a folder on its way; the loader may not be able to read the file either. Fix: "
     "check the permissions of the file and its folders (ls -ld on each)."},
    {code::kListingIncomplete, Severity::Error,
     "The display tool ran out of time or wrote more than is read from it, so the file was not "
     "inspected whole. Fix: allow more time with --tool-timeout SECONDS; a file that makes the "
     "tool hang may be damaged."},
    {code::kMalformedStub, Severity::Error,
     "A text stub (.tbd) of the system root could not be read, so the library it stands for was "
     "not checked. Fix: use the SDK of a current Xcode or Command Line Tools as the system root."},
    {code::k32BitOnly, Severity::Warning,
     "The file has no 64-bit slice. macOS 10.15 and later run only 64-bit code, and Mac OS X 10.7 "
     "and later no PowerPC code, so the file is neither started nor loaded there. Harmless only in "
     "an archive of old software. Fix: build it for today's Macs: -arch arm64 -arch x86_64."},
    {code::kSymbolMissing, Severity::Error,
     "When a program starts, the loader binds every symbol that each file imports to the library "
     "that the file names for it, and a symbol that library does not export ends the launch "
     "(\"Symbol not found: _x\"). It happens when a bundled library is replaced by another build, "
     "when a plug-in was built against a newer host, or when a program built with a newer SDK runs "
     "on an older system (check against that system's SDK with --sdk). Harmless only when the file "
     "is never loaded. Fix: ship the build of the library that the file was linked against, or "
     "rebuild the file against the library that ships; nm -m FILE lists what it imports and from "
     "where."},
    {code::kWeakSymbolMissing, Severity::Comment,
     "A symbol imported weakly (declared weak_import, or from a library linked weakly) may be "
     "absent: the loader binds it to null and the program starts. Harmless when the code tests the "
     "symbol before it uses it, as code does for a function of a newer system; otherwise the "
     "program crashes at the first call. Fix: test the symbol's address before the call, or ship a "
     "library that exports it."},
    {code::kSymbolsLookedUp, Severity::Comment,
     "A file linked with -undefined dynamic_lookup, such as a Node-API add-on, or a plug-in linked "
     "with -bundle_loader, leaves some imports to be found in whatever the process has loaded when "
     "it is loaded: the host program and its libraries, which the walk does not see. These are "
     "counted, not checked. Harmless when the file is loaded by the host it was built for. Fix: "
     "none needed; to check the imports of a plug-in, inspect it together with its host "
     "(--together HOST PLUGIN)."},
    {code::kSymbolOrdinalInvalid, Severity::Error,
     "Each import records the library it is bound to as an ordinal, a number that counts the "
     "file's library commands in order. An ordinal past the last one names no library, and the "
     "loader refuses the file. It means the file was damaged or edited by a tool that removed a "
     "library command. Fix: relink the file; do not remove library commands from a linked file."},
    {code::kSymbolsUnreadable, Severity::Comment,
     "The file's symbols could not all be read: its export trie, its bind opcodes, its chained "
     "fixups or its symbol table is broken or cut short. What could not be read is neither called "
     "missing nor found, so a symbol that the file lacks may go unnoticed here; the loader reads "
     "the same data and may refuse the file, or fail to bind from it. Fix: relink the file; a file "
     "edited after linking (by a tool that moves or strips the link-edit data) must be linked "
     "again."},
    {code::kUnsigned, Severity::Error,
     "On Apple silicon the kernel starts no arm64 code that carries no signature: the process is "
     "killed before its first instruction. The linker signs what it links ad hoc, so an unsigned "
     "arm64 file was most often linked with -no_adhoc_codesign or had its signature stripped. "
     "Intel code without a signature still runs, so it is named only in a program that is "
     "signed. Harmless for an Intel-only file outside an application that is notarized. Fix: codesign --sign - FILE "
     "(ad hoc), or sign with the team's "
     "identity: codesign --sign \"Developer ID Application: ...\" FILE."},
    {code::kChangedAfterSigning, Severity::Error,
     "A signature holds a hash of every page of the code, and of the entitlements, the "
     "requirements, the bundle's Info.plist and its resource seal, which in turn holds a hash of "
     "every resource of the bundle and names its nested code. A file edited after signing (an "
     "install name changed with install_name_tool, a library patched) fails those hashes, and the "
     "system kills the process when it maps a page that differs (\"code signature invalid\"). A "
     "resource changed, removed or added after sealing makes the bundle fail its verification, and "
     "Gatekeeper refuses a downloaded application so changed (\"is damaged and can't be opened\"). "
     "Never harmless on a Mac. Fix: sign again after the last change: codesign --force --sign "
     "IDENTITY FILE (install_name_tool warns that it invalidates the signature), or the bundle "
     "itself when its resources changed: codesign --force --sign IDENTITY X.app."},
    {code::kSealUnreadable, Severity::Error,
     "A bundle's resource seal (_CodeSignature/CodeResources) holds the hash of each resource and "
     "the rules that say which files are sealed; the signature holds the seal's hash, and here the "
     "two match: the seal was signed as it is, not changed since. But it cannot be read (not a "
     "property list, neither files2 nor files, a list of the wrong type), or some of its entries "
     "or rules cannot be used (an entry that is no hash, link or nested code, or names a path out "
     "of the bundle; a rule whose pattern does not compile, or not within the memory a rule may "
     "take here), so what they cover is not checked. The system's own verification fails on a seal "
     "it cannot read, and Gatekeeper refuses a downloaded application so sealed. Such a seal comes "
     "from a broken signing tool or from editing by hand. Fix: sign the bundle again with a "
     "current codesign: codesign --force --sign IDENTITY X.app."},
    {code::kSealObsolete, Severity::Warning,
     "Version 1 of the resource seal, which codesign wrote before OS X 10.9, lists the resources "
     "under files and rules alone, with SHA-1 hashes, and without files2 and rules2. Since OS X "
     "10.9.5 Gatekeeper refuses a downloaded application whose seal, or a nested framework's, is "
     "of that version (\"obsolete resource envelope\"). The seal is still checked against the "
     "resources. Harmless for an application that is only run where it was built. Fix: sign again "
     "with a current codesign, nested code first: codesign --force --sign IDENTITY X.app."},
    {code::kLibraryValidation, Severity::Error,
     "A program signed with the hardened runtime (or the library-validation flag) loads only "
     "libraries signed by its own team, or the system's; any other is refused at load time "
     "(\"mapped file has no Team ID and is not a platform binary\", \"different Team IDs\"). "
     "Harmless when the executable carries the entitlement "
     "com.apple.security.cs.disable-library-validation. Fix: sign the library with the "
     "application's team: codesign --force --sign \"Developer ID Application: ...\" LIBRARY, or "
     "add that entitlement to the executable where loading other teams' plug-ins is the point."},
    {code::kNotTeamSigned, Severity::Warning,
     "Notarization checks that every executable, library and plug-in of an application is signed "
     "with the team's Developer ID and the hardened runtime; one signed ad hoc or not at all makes "
     "the submission fail, and a downloaded application that is not notarized is blocked by "
     "Gatekeeper. Harmless for an application that is only run where it was built. Fix: sign each "
     "nested file with the team's identity, innermost first: codesign --force --options runtime "
     "--sign \"Developer ID Application: ...\" FILE."},
    {code::kGetTaskAllow, Severity::Warning,
     "The get-task-allow entitlement lets other processes, such as a debugger, take control of the "
     "program. Xcode adds it to debug builds; notarization refuses an application that has it. "
     "Harmless in a build that is never distributed. Fix: sign the release build without it "
     "(Xcode's Release configuration, or codesign --entitlements with a file that leaves it out)."},
    {code::kInputNotFound, Severity::Error,
     "The path you gave does not exist: nothing stands there to inspect. This is the path itself, "
     "named on the command line, dropped on the window or added to it, not a library that a file "
     "lists. Fix: check the path, its spelling and every folder on the way, and that the disk it "
     "is on is there."},
    {code::kNotADylib, Severity::Error,
     "A library entry (LC_LOAD_DYLIB and the like) leads to a file that is not a dynamic library: "
     "an executable, or a bundle (a plug-in linked with -bundle). The loader refuses it and the "
     "program does not start (\"mapped file is not a dylib\", \"incompatible file type\"). Never "
     "harmless. Fix: link the code as a library (-dynamiclib) and load that, or open a plug-in at "
     "run time with dlopen() instead of linking it."},
    {code::kNotarizationCertificate, Severity::Error,
     "The notary service accepts only code signed with a Developer ID Application certificate whose "
     "chain leads to Apple's root (\"The binary is not signed with a valid Developer ID "
     "certificate.\"): not code that is unsigned, signed ad hoc or only by the linker, signed with "
     "an Apple Development, Mac App Distribution or self-made certificate, or whose CMS signature "
     "does not match. Apple's marker extensions are checked, not only the certificate's name. "
     "Harmless for code that is not distributed outside the Mac App Store. Fix: sign every file, "
     "innermost first: codesign --force --timestamp --options runtime --sign \"Developer ID "
     "Application: NAME (TEAMID)\" FILE."},
    {code::kNotarizationTimestamp, Severity::Error,
     "The notary service requires a secure timestamp from Apple's timestamp service in each "
     "signature (\"The signature does not include a secure timestamp.\"); without it a signature "
     "is only good while its certificate is. A token that stamps another signature, or whose "
     "authority does not lead to Apple's root, does not count. Harmless for code that is not "
     "notarized. Fix: sign with --timestamp, which needs the network: codesign --force --timestamp "
     "--options runtime --sign \"Developer ID Application: NAME (TEAMID)\" FILE."},
    {code::kNotarizationHardenedRuntime, Severity::Error,
     "The notary service requires the hardened runtime on every executable: the main one, helpers, "
     "XPC services and login items (\"The executable does not have the hardened runtime "
     "enabled.\"). Libraries and plug-ins do not need it. Harmless for code that is not notarized. "
     "Fix: codesign --force --timestamp --options runtime --sign \"Developer ID Application: NAME "
     "(TEAMID)\" EXECUTABLE, with the entitlements of the runtime's exceptions the program needs."},
    {code::kNotarizationGetTaskAllow, Severity::Error,
     "The com.apple.security.get-task-allow entitlement lets a debugger attach to the program; the "
     "notary service refuses code that has it (\"The executable requests the "
     "com.apple.security.get-task-allow entitlement.\"). Xcode adds it to debug builds. Harmless "
     "in a build that is never distributed. Fix: sign the release build with entitlements that "
     "leave it out: codesign --force --timestamp --options runtime --entitlements release.plist "
     "--sign \"Developer ID Application: NAME (TEAMID)\" FILE."},
    {code::kNotarizationSdk, Severity::Error,
     "The notary service refuses code built with an SDK older than macOS 10.9 (\"The binary uses "
     "an SDK older than the 10.9 SDK.\"), as LC_BUILD_VERSION or LC_VERSION_MIN_MACOSX records it. "
     "Harmless for code that is not notarized. Fix: build again with a current SDK "
     "(-isysroot $(xcrun --show-sdk-path)); the minimum system can stay low."},
    {code::kNotarizationDigest, Severity::Error,
     "The notary service requires a code directory with SHA-256 hashes; one with SHA-1 hashes "
     "alone, as signing tools before OS X 10.11.4 wrote them, fails (\"The signature of the binary "
     "is invalid.\"). Harmless for code that is not notarized. Fix: sign again with a current "
     "codesign, which writes SHA-256 (and SHA-1 beside it for old systems): codesign --force "
     "--timestamp --options runtime --sign \"Developer ID Application: NAME (TEAMID)\" FILE."},
    {code::kNotarizationTicket, Severity::Comment,
     "No notarization ticket is stapled to the application (X.app/Contents/CodeResources). "
     "Gatekeeper then asks the notary service for the ticket online when the application is first "
     "opened, and refuses it offline or when none was issued. Harmless when the application was "
     "notarized and its users are online. Fix: after notarization, staple the ticket: xcrun stapler "
     "staple X.app; then check it with xcrun stapler validate X.app."},
    {code::kWheelTagArchitecture, Severity::Error,
     "A wheel's platform tags say which Macs it is for (macosx_11_0_arm64; macosx_10_9_universal2 "
     "for x86_64 and arm64; the old intel, fat, fat3, fat32, fat64 and universal for their Intel "
     "architectures), and pip installs it on a Mac of every architecture they name without "
     "looking inside. A Mach-O file of the wheel without a slice of one of them is refused there "
     "by the loader (\"incompatible architecture (have 'x86_64', need 'arm64')\"), and the import "
     "raises ImportError. Harmless for a file that is never loaded on such a Mac. Fix: build the "
     "missing architecture (ARCHFLAGS=\"-arch arm64 -arch x86_64\", or a build on each) and put "
     "the slices together: lipo -create -output FILE ARM64-FILE X86_64-FILE; or tag the wheel "
     "for what it holds: wheel tags --platform-tag macosx_11_0_arm64 WHEEL.whl. Checking the "
     "wheel in the release job (obrelle-report WHEEL.whl) stops it before it is published."},
    {code::kWheelTagMinos, Severity::Error,
     "The version in a wheel's platform tag is the oldest macOS it is for: pip installs a "
     "macosx_11_0_arm64 wheel on macOS 11 and later. A slice whose minimum system "
     "(LC_BUILD_VERSION's minos for macOS, or LC_VERSION_MIN_MACOSX) is newer is refused by the "
     "loader on the older systems the tag takes in (\"built for macOS 12.0 which is newer than "
     "running OS\"), and the import fails there. No arm64 Mac runs a system before 11.0, so a "
     "universal2 tag below 11 allows 11.0 on arm64. Harmless when nobody installs the wheel on "
     "those systems. Fix: build for the tag's system (MACOSX_DEPLOYMENT_TARGET=11.0, or "
     "-mmacosx-version-min=11.0), or tag the wheel for the newest system its files need: wheel "
     "tags --platform-tag macosx_12_0_arm64 WHEEL.whl."},
    {code::kNpmCpuArchitecture, Severity::Error,
     "A package.json whose \"os\" list names darwin and whose \"cpu\" list names architectures "
     "(x64, arm64, ia32) tells npm which Macs the package is for: npm installs it on a Mac of "
     "each, as the optional dependency that carries a native add-on for that platform. A Mach-O "
     "file of the package without a slice of one of them fails there: require() of the add-on "
     "throws (\"incompatible architecture\"), and a bundled executable does not start. Each file "
     "is judged by the package.json nearest above it, so a package in node_modules has its own. "
     "Harmless for a file the package never loads on that architecture. Fix: build for every "
     "architecture listed (prebuildify --arch x64, node-gyp rebuild --arch=x64) and put the "
     "builds together with lipo -create, or publish one package for each architecture with only "
     "that one in its \"cpu\" list."},
};

}  // namespace

// Gives back a view of the table's own text, not a copy. The characters are string literals, so
// the result stays valid for the whole run and may be kept, while the argument is only read during
// the call and may be a temporary. The match is exact: a different case, a stray space or only the
// beginning of a code finds nothing. Test the optional before using it, since a code that comes
// from a user or from a newer report may have no row.
std::optional<std::string_view> explanationOfCode(std::string_view code) {
  // A plain search from the top is enough for a few dozen rows, and it lets the table stay grouped
  // by subject: the rows need no sorting, and a new one can go wherever it reads best. For
  // kIdentity, the third row, the loop passes over kMissingLibrary and kWeakMissing and returns at
  // the third comparison. A code without a row costs one comparison for every row. The rows are
  // taken by reference, so that none is copied on the way.
  for (const Explanation& e : kExplanations)
    if (e.code == code) return e.text;
  // Reached only when no row matched. An empty optional, rather than an empty text, lets the
  // caller tell an unknown code from an explained one and choose its own message. It is also what
  // a newly added code gives until it has a row: the compiler does not notice the gap, so add the
  // row together with the code.
  return std::nullopt;
}

// Answers for the code alone, without a finding at hand, so it suits a list of codes better than
// the judging of a file: where there is a Finding, its own severity is the one to use. The result
// is a plain value with no tie to the table. Unlike explanationOfCode it returns no optional, so a
// caller has to compare the result with Severity::None to notice a code that is not in the table.
Severity usualSeverityOfCode(std::string_view code) {
  // The same search by the same rule as in explanationOfCode. Keep the two in step: if one of them
  // came to ignore case or to search from the end, a code could be explained and yet have no
  // severity, or get its text and its severity from different rows. As an example, kSymbolMissing
  // gives Error and kWeakSymbolMissing, the row after it, gives Comment, because the loader ends
  // the launch for the first and binds null for the second.
  for (const Explanation& e : kExplanations)
    if (e.code == code) return e.severity;
  // Means "no such code" and not "a harmless code": the mildest severity that a row holds is
  // Comment, so None cannot come from a match. A row given None would make the two cases look the
  // same to the caller. Code that sorts or counts by severity should expect this value whenever
  // its codes come from outside the table.
  return Severity::None;
}

}  // namespace obrelle
