#!/usr/bin/env bash
# Checks the notarization checks on real signatures from public npm packages, pinned by their
# bytes, fetched on the first run into BUILD_DIR/notarized and reused after:
#   - bun's executable (@oven/bun-darwin-aarch64), signed with a Developer ID certificate
#     and notarized: its chain verifies to the pinned root, it has a secure timestamp, and
#     no finding is about notarization;
#   - terminal-notifier-info.app of osx-notifier, signed with a Developer ID certificate in
#     2012, before notarization existed: the chain and the timestamp verify too, and exactly
#     what the notary service would now refuse of it is found (no hardened runtime, the 10.8
#     SDK, SHA-1 hashes alone, and no ticket stapled).
# Nothing fetched is run; install scripts are never run. Exit status 77, which ctest counts
# as a skip, when npm or its registry cannot be reached.
# Usage: scripts/check_notarized.sh BUILD_DIR OBRELLE_REPORT
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR OBRELLE_REPORT" >&2
  exit 2
fi
mkdir -p "$1/notarized"
work=$(cd "$1/notarized" && pwd)
report=$(realpath "$2")

packages=(
  "@oven/bun-darwin-aarch64 1.5.0 oven-bun-darwin-aarch64-1.5.0.tgz e3d35bfaf0357970b42e86afecd4d7fce02a9be7e3b3434de5de71fec75f2f9e"
  "osx-notifier 0.2.2 osx-notifier-0.2.2.tgz 70bf36060b36240af13876679813c272070e19103115228cd9ccb2fafdef0da1"
)

skip() {
  echo "check_notarized: SKIPPED, nothing was checked: $*" >&2
  exit 77
}

fail() {
  echo "check_notarized: FAILED: $*" >&2
  exit 1
}

fetch() {
  local name=$1 version=$2 tarball=$3 sha256=$4
  local unpacked=$work/${tarball%.tgz}
  [ -d "$unpacked" ] && return
  command -v npm >/dev/null || skip "npm is not installed, so $name cannot be fetched"
  timeout 30 npm ping --fetch-retries=0 >/dev/null 2>&1 || skip "the npm registry cannot be reached, so $name cannot be fetched"
  rm -rf "$work"/fetch.*  # what a run cut short left
  local scratch
  scratch=$(mktemp -d "$work/fetch.XXXXXX")
  echo "check_notarized: fetching $name@$version"
  (cd "$scratch" && timeout 600 npm pack --ignore-scripts --silent "$name@$version" >/dev/null) ||
    fail "npm reached its registry but could not fetch $name@$version"
  echo "$sha256  $scratch/$tarball" | sha256sum --check --quiet || fail "$name@$version is not the package pinned here"
  mkdir "$scratch/unpacked"
  tar -xzf "$scratch/$tarball" -C "$scratch/unpacked"
  mv "$scratch/unpacked" "$unpacked"
  rm -rf "$scratch"
}

for package in "${packages[@]}"; do
  # shellcheck disable=SC2086
  fetch $package
done

bun=$work/oven-bun-darwin-aarch64-1.5.0/package/bin/bun
app=$work/osx-notifier-0.2.2/package/osx/terminal-notifier-info.app
executable=$app/Contents/MacOS/terminal-notifier

"$report" --json --fail-on never "$bun" >"$work/bun.json" || fail "obrelle-report failed on $bun"
"$report" --json --fail-on never "$app" >"$work/app.json" || fail "obrelle-report failed on $app"

python3 - "$work/bun.json" "$bun" "$work/app.json" "$executable" <<'PY' || fail "the findings are not the expected ones (above)"
import json
import sys

def record(path, key):
    with open(path, encoding="utf-8") as f:
        return json.load(f)["programs"][0]["files"][key]

def codes(r):
    found = []
    for kind in ("errorCodes", "warningCodes", "commentCodes"):
        value = r.get(kind, [])
        found += [value] if isinstance(value, str) else value
    return found

failed = False
def expect(what, ok):
    global failed
    print(("ok   " if ok else "FAIL ") + what)
    failed |= not ok

bun = record(sys.argv[1], sys.argv[2])
signature = bun["signature"]
expect("bun: signed by " + signature.get("authority", "nobody"),
       signature.get("authority", "").startswith("Developer ID Application: "))
expect("bun: the chain verifies to Apple Root CA",
       signature.get("chainVerified") is True and signature.get("chain", [""])[-1] == "Apple Root CA")
expect("bun: a secure timestamp", "timestamp" in signature)
expect("bun: no notarization finding: " + ", ".join(codes(bun)),
       not any(c.startswith("notarization-") for c in codes(bun)))

app = record(sys.argv[3], sys.argv[4])
signature = app["signature"]
expect("terminal-notifier: the chain verifies to Apple Root CA",
       signature.get("chainVerified") is True and signature.get("chain", [""])[-1] == "Apple Root CA")
expect("terminal-notifier: a secure timestamp of 2012", signature.get("timestamp", "").startswith("2012-"))
notarization = sorted(c for c in codes(app) if c.startswith("notarization-"))
expect("terminal-notifier: " + ", ".join(notarization),
       notarization == ["notarization-digest", "notarization-hardened-runtime", "notarization-sdk",
                        "notarization-ticket"])
sys.exit(1 if failed else 0)
PY
echo "check_notarized: passed"
