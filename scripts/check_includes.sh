#!/usr/bin/env bash
# Fails when a folder of src/ includes a folder it must not: the layers run foundation <
# inspection < analysis < report < app; the display tool and the plug-in stand apart, and
# the plug-in contract is all that the application and the plug-in share. The one way into
# the display tool is from the inspection, which makes its listings in-process; the display
# tool itself includes nothing of the others. Our own headers are included with quotes, so
# that none passes for a system header unchecked. Inside the window, no model includes the
# window or the inspection coordinator.
# Usage: scripts/check_includes.sh [SOURCE_DIR] (src/ by default).
set -euo pipefail
cd "${1:-$(dirname "$0")/../src}"

folders="foundation inspection analysis report app plugin aboutry otool"

allowed() {
  case "$1" in
    foundation) echo "foundation" ;;
    inspection) echo "foundation inspection otool" ;;
    analysis)   echo "foundation inspection analysis" ;;
    report)     echo "foundation inspection analysis report" ;;
    app)        echo "foundation inspection analysis report app plugin" ;;
    plugin)     echo "foundation plugin" ;;
    aboutry)    echo "foundation plugin aboutry" ;;
    otool)      echo "otool" ;;
    *)          echo "" ;;
  esac
}

status=0
while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  line=${rest%%:*}
  target=$(sed -E 's/.*#[[:space:]]*include[[:space:]]*<([^>]+)>.*/\1/' <<<"${rest#*:}")
  if [[ " $folders " == *" ${target%%/*} "* && "$target" == */* ]]; then
    echo "src/$file:$line: <$target> is one of ours (write \"$target\")"
    status=1
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<' --include='*.cpp' --include='*.h' . | sed 's|^\./||')

while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  line=${rest%%:*}
  target=$(sed -E 's/.*#[[:space:]]*include[[:space:]]+"([^"]+)".*/\1/' <<<"${rest#*:}")
  from=${file%%/*}
  to=${target%%/*}
  if [[ "$target" != */* ]]; then
    echo "src/$file:$line: \"$target\" is not rooted at src/ (write \"folder/$target\")"
    status=1
  elif [[ " $(allowed "$from") " != *" $to "* ]]; then
    echo "src/$file:$line: $from may not include $to (\"$target\")"
    status=1
  elif [[ "$file" =~ ^app/(Result|FileList)[A-Za-z]*\.(h|cpp)$ && "$target" =~ ^app/(MainWindow|InspectionCoordinator) ]]; then
    # The window's models map records to rows; the window and the coordinator use them, never the reverse.
    echo "src/$file:$line: a model may not include the window or the coordinator (\"$target\")"
    status=1
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' --include='*.cpp' --include='*.h' . | sed 's|^\./||')
exit $status
