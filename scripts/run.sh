#!/usr/bin/env bash
# Installs what is missing, builds what the window needs (the application, its display tool
# and the about panel's plug-in; the resources are laid out when the build is configured) and
# starts it. The test suites are left for scripts/test.sh. Paths given to this script are
# opened in the window: scripts/run.sh path/to/Foo.app
# Without a display, start it under a virtual one: xvfb-run -a scripts/run.sh
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/setup.sh
OBRELLE_BUILD_TARGETS="obrelle obrelle-otool Aboutry" bash scripts/build.sh build

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<'MSG'
Built into build/, but there is no display to show the window on. Start it under a
virtual display with

    xvfb-run -a scripts/run.sh [files...]

or without any window system, for a smoke run, with QT_QPA_PLATFORM=offscreen.
MSG
  exit 1
fi

cd "$caller"
exec "$root/build/bin/obrelle" "$@"
