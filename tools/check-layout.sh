#!/usr/bin/env bash
# Which folder may use which, read from the sources (tools/check-floors.sh
# reads the same from the built programs):
#   - corvane-strong (strong/) uses nothing of corvane's folders (frontend/,
#     search/, eval/) nor of tools/: a playing engine builds without them;
#   - corvane's folders use nothing of strong/ nor of tools/;
#   - the folders below both programs (position/, movegen/, hash/, console/,
#     cells/, bench/) use nothing of either program nor of tools/.
# "Use" is an #include of a header there, or, in a folder's CMakeLists.txt, the
# name of a library defined there.
# Usage: tools/check-layout.sh [SOURCE_DIRECTORY, default: this tree]
set -euo pipefail
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$root"

corvane="frontend search eval"
shared="position movegen hash console cells bench"

# The libraries a folder's CMakeLists.txt files define.
libraries_of() {
  local folder
  for folder in "$@"; do
    find "$folder" -name CMakeLists.txt -exec sed -n 's/^[[:space:]]*add_library([[:space:]]*\([A-Za-z0-9_]*\).*/\1/p' {} +
  done | sort -u
}

failed=0
checked=0
check() {  # folder, the folders it must not use
  local folder="$1" forbidden="${*:2}" pattern found library
  [ -d "$folder" ] || { echo "check-layout: no folder $folder in $root"; exit 2; }
  pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<](\.\./)*($(tr ' ' '|' <<<"$forbidden"))/"
  found=$(grep -rnE "$pattern" "$folder" --include='*.h' --include='*.cpp' --include='*.inc' || true)
  if [ -n "$found" ]; then
    echo "$folder/ includes headers of $forbidden:"
    sed 's/^/  /' <<<"$found"
    failed=1
  fi
  # Comments left out: a CMakeLists.txt may name what it does not link.
  for library in $(libraries_of $forbidden); do
    found=$(find "$folder" -name CMakeLists.txt -exec grep -nHw -- "$library" {} + | grep -v ':[[:space:]]*#' || true)
    if [ -n "$found" ]; then
      echo "$folder/ names the library $library (of $forbidden):"
      sed 's/^/  /' <<<"$found"
      failed=1
    fi
  done
  checked=$((checked + $(find "$folder" \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' -o -name CMakeLists.txt \) | wc -l)))
}

check strong $corvane tools
for folder in $corvane; do check "$folder" strong tools; done
for folder in $shared; do check "$folder" $corvane strong tools; done

if [ "$failed" = 0 ]; then
  echo "layout: $checked files: strong/ uses nothing of $corvane or tools, corvane's folders nothing of strong or tools, the shared floors ($shared) nothing above them"
fi
exit "$failed"
