#!/usr/bin/env bash
# The README's "Starting a new game" quotes examples/minimal-game/main.cpp and its
# CMakeLists.txt whole; the copies must be what the example builds from.
#   tests/sdk/readme_example_test.sh [SOURCE_DIR]
set -euo pipefail
src=${1:-"$(dirname "$0")/../.."}

# block LANGUAGE: the first fenced block of that language in the section.
block() {
  awk -v lang="$1" '
    /^### / { in_section = ($0 == "### Starting a new game") }
    in_section && !done && $0 == "```" lang { copying = 1; next }
    copying && $0 == "```" { copying = 0; done = 1 }
    copying { print }
  ' "$src/README.md"
}

fail=0
for pair in "cpp:main.cpp" "cmake:CMakeLists.txt"; do
  lang=${pair%%:*} file=$src/examples/minimal-game/${pair#*:}
  quoted=$(block "$lang")
  if [[ -z $quoted ]]; then
    echo "FAIL: no \`\`\`$lang block under '### Starting a new game' in README.md" >&2
    fail=1
  elif ! diff -u --label "README.md ($lang)" --label "$file" <(printf '%s\n' "$quoted") "$file"; then
    echo "FAIL: README.md's copy of $file differs (above)" >&2
    fail=1
  else
    echo "ok   README.md quotes $file as it is"
  fi
done
exit $fail
