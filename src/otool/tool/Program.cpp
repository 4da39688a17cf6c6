#include "otool/tool/Program.h"

#include <time.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "otool/listing/Listings.h"
#include "otool/macho/FileInput.h"
#include "otool/macho/MachOReader.h"

namespace obrelle::tool {

namespace {

using obrelle::listing::TextBuffer;

constexpr std::string_view kUsage =
    "usage: obrelle-otool [-arch NAME] (-h | -l | -L | -o | -D | -f | --symbols | --signature) FILE...\n";

// --help: the usage line, then what each option lists. docs/man/obrelle-otool.1 says the same.
constexpr std::string_view kHelpBody =
    "\n"
    "Lists what the Mach-O files hold, one listing option per run, each file in turn.\n"
    "\n"
    "  -h          the Mach header\n"
    "  -l          the header and every load command\n"
    "  -L          the libraries the file names, its own identity first\n"
    "  -o          the Objective-C image-info section's version and flags\n"
    "  -D          the install name\n"
    "  -f          the universal headers: each slice's processor, offset, size and alignment\n"
    "              (nothing for a thin file)\n"
    "  --symbols   the libraries by ordinal, and the symbols the file imports and exports,\n"
    "              one per line\n"
    "  --signature the code signature: its blobs, each code directory's version, flags, hashes,\n"
    "              identifier and team, and its entitlements' keys (listed, not verified)\n"
    "  -arch NAME  from a universal file, list the slice NAME (else the host's, else the first);\n"
    "              -f lists every slice whatever NAME is\n"
    "  --help      show this text and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "Exit status: 0 every file read whole, 1 a file could not be read or had a fault,\n"
    "2 usage error.\n";

constexpr std::string_view kVersionLine = "obrelle-otool " OBRELLE_VERSION "\n";

// -f. The listing has no path line, and a thin file has no universal headers: it lists
// nothing, as the reference does, but is still read whole so that its faults count. Headers
// whose layout is broken are not listed, as the reference lists none; each fault is named
// instead. After a listing, the slices are read and what is wrong inside them named.
void listUniversalHeaders(std::span<const unsigned char> bytes, TextBuffer& listing,
                          std::vector<std::string>& problems) {
  const auto headers = obrelle::macho::readUniversalHeaders(bytes);
  if (!headers) {
    obrelle::macho::ReadResult result = obrelle::macho::readImage(bytes);
    if (!result.image)
      problems.push_back(std::move(result.error));
    else
      problems = std::move(result.image->problems);
  } else if (!headers->problems.empty()) {
    problems = headers->problems;
  } else {
    obrelle::listing::printUniversalHeaders(*headers, listing);
    problems = obrelle::macho::universalSliceProblems(bytes, *headers);
  }
}

// Every option but -f: the image's listing, after its path line for all but -h.
void listImage(const char* path, char option, std::string_view arch, std::span<const unsigned char> bytes,
               TextBuffer& listing, std::vector<std::string>& problems) {
  obrelle::macho::ReadResult result = obrelle::macho::readImage(bytes, arch);
  if (!result.image) {
    problems.push_back(std::move(result.error));
    return;
  }
  const obrelle::macho::Image& image = *result.image;
  problems = image.problems;
  if (option != 'h') listing.name(path) << ":\n";
  switch (option) {
    case 'h':
      obrelle::listing::printMachHeader(image, listing);
      break;
    case 'l':
      obrelle::listing::printLoadCommands(image, listing);
      break;
    case 'L':
      obrelle::listing::printLinkedLibraries(image, listing);
      break;
    case 'D':
      obrelle::listing::printInstallName(image, listing);
      break;
    case 'o':
      obrelle::listing::printObjCImageInfo(image, listing, problems);
      break;
    case kSymbolsOption:
      obrelle::listing::printSymbols(image, listing, problems);
      break;
    case kSignatureOption:
      obrelle::listing::printCodeSignature(image, listing, problems);
      break;
  }
}

// The listing of a file that was read, and what is wrong with it.
void listRead(const char* path, char option, std::string_view arch, const macho::MappedFile& file, TextBuffer& listing,
              std::vector<std::string>& problems) {
  if (option == 'f')
    listUniversalHeaders(file.bytes(), listing, problems);
  else
    listImage(path, option, arch, file.bytes(), listing, problems);
  // Part of what was read was zeros in place of the file's bytes: nothing of it is listed.
  if (file.shrank()) {
    listing.clear();
    problems.assign(1, "changed size while it was being read");
  }
}

// The listing, then a message for each problem. True when there was none.
bool write(const char* path, const TextBuffer& listing, const std::vector<std::string>& problems, Output& out) {
  out.standardOutput(listing.text());
  for (const auto& problem : problems) out.standardError(problemMessage(path, problem));
  return problems.empty();
}

// One file, into listing (cleared first, and reused from file to file by run()).
bool listInto(const char* path, char option, std::string_view arch, TextBuffer& listing, Output& out) {
  listing.clear();
  listing.setLimit(out.room());
  std::vector<std::string> problems;
  {
    macho::MappedFile file;
    std::string error;
    if (!file.open(path, error))
      problems.push_back(std::move(error));
    else
      listRead(path, option, arch, file, listing, problems);
  }
  return write(path, listing, problems, out);
}

int usage(Output& out) {
  out.standardError(kUsage);
  return 2;
}

// Both streams into one buffer, cut at a limit as a reader of the pipe would cut them.
class CollectedOutput final : public Output {
 public:
  explicit CollectedOutput(std::size_t limit) : limit_(limit) {}

  void standardOutput(std::string_view text) override { add(text); }
  void standardError(std::string_view text) override { add(text); }
  std::size_t room() const override { return limit_ - bytes_.size(); }

  std::vector<std::uint8_t>& bytes() { return bytes_; }
  bool truncated() const { return truncated_; }

 private:
  void add(std::string_view text) {
    if (truncated_ || text.empty()) return;
    const std::size_t take = std::min(text.size(), room());
    bytes_.insert(bytes_.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(take));
    truncated_ = bytes_.size() >= limit_;
  }

  std::size_t limit_;
  std::vector<std::uint8_t> bytes_;
  bool truncated_ = false;
};

}  // namespace

std::string problemMessage(std::string_view path, std::string_view problem) {
  TextBuffer message(32 + path.size() + problem.size());
  message << "obrelle-otool: ";
  message.name(path) << ": ";
  message.name(problem) << '\n';
  return message.text();
}

bool listFile(const char* path, char option, std::string_view arch, Output& out) {
  TextBuffer listing;
  return listInto(path, option, arch, listing, out);
}

int run(std::span<const char* const> arguments, Output& out) {
  // The time stamps of -l are in the local time zone. A program reads TZ when it starts; a
  // listing made in a longer-lived process reads it now, so that it follows TZ as a program
  // started now would.
  tzset();

  char option = 0;
  std::string_view arch;
  std::vector<const char*> paths;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view arg = arguments[i];
    if (optionsEnded || arg.empty() || arg[0] != '-') {
      paths.push_back(arguments[i]);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help") {
      out.standardOutput(kUsage);
      out.standardOutput(kHelpBody);
      return 0;
    } else if (arg == "--version") {
      out.standardOutput(kVersionLine);
      return 0;
    } else if (arg == "--symbols") {
      if (option != 0 && option != kSymbolsOption) return usage(out);
      option = kSymbolsOption;
    } else if (arg == "--signature") {
      if (option != 0 && option != kSignatureOption) return usage(out);
      option = kSignatureOption;
    } else if (arg == "-arch") {
      if (i + 1 >= arguments.size() || !arch.empty()) return usage(out);
      arch = arguments[++i];
      if (arch.empty()) return usage(out);
    } else if (arg.size() == 2 && std::strchr("hlLoDf", arg[1]) != nullptr) {
      if (option != 0 && option != arg[1]) return usage(out);
      option = arg[1];
    } else {
      return usage(out);
    }
  }
  if (option == 0 || paths.empty()) return usage(out);

  TextBuffer listing;
  int status = 0;
  for (const char* path : paths)
    if (!listInto(path, option, arch, listing, out)) status = 1;
  return status;
}

Listing listingOfArguments(const std::vector<std::string>& arguments, std::size_t limit) {
  std::vector<const char*> argv;
  argv.reserve(arguments.size());
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  CollectedOutput out(limit);
  Listing result;
  result.status = run(argv, out);
  result.bytes = std::move(out.bytes());
  result.truncated = out.truncated();
  return result;
}

FileListings::FileListings(std::string path) : path_(std::move(path)) {}

void FileListings::open() {
  if (opened_) return;
  opened_ = true;
  readable_ = file_.open(path_.c_str(), openError_);
}

const macho::MappedFile* FileListings::file(std::string& error) {
  open();
  if (readable_) return &file_;
  error = openError_;
  return nullptr;
}

Listing FileListings::listing(char option, std::string_view arch, std::size_t limit) {
  // What run() would not take as one listing of one file (a path that reads as an option, say)
  // it answers in its own way.
  const bool oneFile = path_.empty() || path_[0] != '-';
  const bool known = option != 0 && (std::strchr("hlLoDf", option) != nullptr || option == kSymbolsOption ||
                                     option == kSignatureOption);
  if (!oneFile || !known) {
    std::vector<std::string> arguments;
    if (!arch.empty()) arguments = {"-arch", std::string(arch)};
    if (option == kSymbolsOption)
      arguments.emplace_back("--symbols");
    else if (option == kSignatureOption)
      arguments.emplace_back("--signature");
    else
      arguments.push_back(std::string("-") + option);
    arguments.push_back(path_);
    return listingOfArguments(arguments, limit);
  }

  // As run() does, for the one listing that prints local times (the load commands' time
  // stamps): tzset looks at the zone's file each time.
  if (option == 'l') tzset();
  open();
  CollectedOutput out(limit);
  TextBuffer listing;
  listing.setLimit(out.room());
  std::vector<std::string> problems;
  if (!readable_)
    problems.push_back(openError_);
  else
    listRead(path_.c_str(), option, arch, file_, listing, problems);
  Listing result;
  result.status = write(path_.c_str(), listing, problems, out) ? 0 : 1;
  result.bytes = std::move(out.bytes());
  result.truncated = out.truncated();
  return result;
}

}  // namespace obrelle::tool
