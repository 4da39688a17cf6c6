#include "analysis/PackageFindings.h"

#include <algorithm>
#include <map>

#include "analysis/VersionNumbers.h"
#include "foundation/Records.h"
#include "inspection/SliceMacosMinimums.h"

namespace obrelle {

namespace {

// Each slice's oldest macOS, by architecture; none for a slice that names no macOS.
using MacosMinimums = std::map<std::string, std::optional<std::string>>;

std::optional<std::string> macosMinimumIn(const std::vector<BuildVersion>& versions) {
  for (const BuildVersion& version : versions)
    if (version.platform == "macos") return version.minos;
  return std::nullopt;
}

// What the record holds of every slice's minimum; none when a walk listed only some of its
// slices (a library of a program walked for fewer architectures than the library has).
std::optional<MacosMinimums> minimumsInRecord(const WalkedFile& record, const std::vector<std::string>& slices) {
  if (!record.listedSlice()) return std::nullopt;
  MacosMinimums minimums;
  for (const std::string& slice : slices) {
    const std::optional<std::vector<BuildVersion>> versions = record.buildVersionsOfSlice(slice);
    if (!versions) return std::nullopt;
    minimums[slice] = macosMinimumIn(*versions);
  }
  return minimums;
}

MacosMinimums minimumsOf(const WalkedFile& record, const std::string& path, const std::vector<std::string>& slices) {
  if (std::optional<MacosMinimums> listed = minimumsInRecord(record, slices)) return *listed;
  MacosMinimums minimums;
  for (const SliceMacosMinimum& slice : macosMinimumsOfSlices(path))
    minimums.emplace(slice.architecture, slice.minimum);
  return minimums;
}

// "x86_64", "x86_64 or arm64", "i386, x86_64 or arm64".
std::string eitherOf(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  return text;
}

bool holds(const std::vector<std::string>& slices, const std::string& architecture) {
  return std::find(slices.begin(), slices.end(), architecture) != slices.end();
}

void checkWheel(WalkedFile& record, const std::string& path, const std::vector<std::string>& slices,
                const WheelRequirement& wheel) {
  // The architectures missing for each tag, in the order the tags are first named.
  std::vector<std::pair<std::string, std::vector<std::string>>> missingByTag;
  for (const WheelArchitecture& required : wheel.architectures) {
    if (holds(slices, required.architecture)) continue;
    auto held = std::find_if(missingByTag.begin(), missingByTag.end(),
                             [&](const auto& entry) { return entry.first == required.tag; });
    if (held == missingByTag.end()) held = missingByTag.insert(missingByTag.end(), {required.tag, {}});
    held->second.push_back(required.architecture);
  }
  for (const auto& [tag, missing] : missingByTag)
    record.addFinding(Severity::Error, code::kWheelTagArchitecture,
                      "no " + eitherOf(missing) + " slice, which wheel tag " + tag + " requires");

  std::optional<MacosMinimums> minimums;
  for (const WheelArchitecture& required : wheel.architectures) {
    if (!holds(slices, required.architecture)) continue;
    if (!minimums) minimums = minimumsOf(record, path, slices);
    const auto found = minimums->find(required.architecture);
    if (found == minimums->end() || !found->second) continue;
    const auto needed = versionNumbers(*found->second);
    const auto allowed = versionNumbers(required.highestMinimum.text());
    if (needed && allowed && *needed > *allowed)
      record.addFinding(Severity::Error, code::kWheelTagMinos,
                        required.architecture + " slice needs macOS " + *found->second + ", newer than the " +
                            required.highestMinimum.text() + " that wheel tag " + required.tag + " allows");
  }
}

void checkNpmPackage(WalkedFile& record, const std::vector<std::string>& slices, const NpmPackage& package) {
  std::vector<std::string> missing, cpus;
  for (const NpmArchitecture& required : package.architectures)
    if (!holds(slices, required.architecture)) {
      missing.push_back(required.architecture);
      cpus.push_back("\"" + required.cpu + "\"");
    }
  if (missing.empty()) return;
  std::string listed;
  for (const std::string& cpu : cpus) listed += (listed.empty() ? "" : ", ") + cpu;
  // Named by the package, not the place of its package.json, so that a baseline holds in
  // any checkout.
  const std::string whose = package.name ? "package \"" + *package.name + "\"" : std::string("its package.json");
  record.addFinding(
      Severity::Error, code::kNpmCpuArchitecture,
      "no " + eitherOf(missing) + " slice, which the cpu list of " + whose + " requires (" + listed + ")");
}

}  // namespace

void addPackageFindings(WalkResult& walk, const PackageRequirements& requirements) {
  if (requirements.empty()) return;
  for (auto& [key, file] : walk) {
    // A Mach-O file: one the inspection read as an object file, whose slices it noted.
    if (!file.record || !file.record->architectures) continue;
    const std::vector<std::string>& slices = *file.record->architectures;
    if (const WheelRequirement* wheel = wheelOfFile(requirements, key)) checkWheel(file, key, slices, *wheel);
    if (const NpmPackage* package = npmPackageOfFile(requirements, key)) checkNpmPackage(file, slices, *package);
  }
}

}  // namespace obrelle
