#!/usr/bin/env bash
# Fails when a source file includes a header of a tree it may not use: every
# `#include "..."` of every C++ file in the repository (and every `#include <...>`
# that names a file of it, such as <nuvix/gm.hpp>) is looked up the way the
# compiler does (next to the file first, then from the source root) and the tree
# it lands in must be one the including tree may use. The build enforces the same
# for the libraries (each exports an include root that holds only itself); this
# also covers tests, benchmarks, fuzzers and the example.
# Of an SDK library, games, the example and the other libraries may include only the
# public headers, those its umbrella header nuvix/NAME.hpp includes (the list that
# cmake --install copies), and a public header includes only public headers, so the
# installed SDK is whole. Tests, benchmarks, fuzzers and tools are the libraries' own.
#   scripts/check-includes.sh [ROOT]   (default: this repository)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "error: $PWD is not a git work tree; the check reads the files git knows" >&2
  exit 2
fi

# The one table of who may include whom. Libraries: platform <- runtime <- gm,
# platform <- toolkit, the game on top, the tracker beside them all.
declare -A may_use=(
  [platform]="platform"
  [runtime]="runtime platform"
  [gm]="gm runtime platform"
  [toolkit]="toolkit platform"
  [game]="game gm toolkit runtime platform"
  [tracker]="tracker"
  [tools]="runtime platform"
  [examples]="gm toolkit runtime platform"
  [tests/platform]="platform tests"
  [tests/runtime]="runtime platform tests"
  [tests/gm]="gm runtime platform tracker tests"
  [tests/toolkit]="toolkit platform tests"
  [tests/game]="game gm toolkit runtime platform tests"
  [tests/tracker]="tracker tests"
  [tests/unnamed_routine]="platform"
  [tests/web]="platform tracker tests"
  [tests/support]="gm toolkit runtime platform tracker tests"
  [tests/integration]="game gm toolkit runtime platform tracker tests"
  [bench]="game gm toolkit runtime platform tracker tests"
  [fuzz]="fuzz game gm runtime platform tracker"
)

# The SDK's libraries, and the trees that may include only their public headers
# (a library's own headers are free to it).
sdk_libraries="platform runtime gm toolkit"
public_only="game examples $sdk_libraries"

# public[HEADER]=LIBRARY for every public header and umbrella, read from the umbrellas.
declare -A public=()
for lib in $sdk_libraries; do
  if [[ ! -f nuvix/$lib.hpp ]]; then
    echo "error: nuvix/$lib.hpp is missing; its includes are the public headers of $lib/" >&2
    exit 2
  fi
  public[nuvix/$lib.hpp]=$lib
  while IFS= read -r header; do
    public[$header]=$lib
  done < <(sed -n -E 's/^#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/p' "nuvix/$lib.hpp")
done

# tree_of PATH: sets $tree to the tree a repository path belongs to, its first
# directory, tests/<suite> for a test, or NAME for the umbrella header nuvix/NAME.hpp.
tree_of() {
  local path=$1 rest
  tree=${path%%/*}
  if [[ $tree == tests ]]; then
    rest=${path#tests/}
    [[ $rest == */* ]] && tree="tests/${rest%%/*}"
  elif [[ $tree == nuvix && -n ${public[$path]+x} ]]; then
    tree=${public[$path]}
  fi
  return 0
}

failures=0
checked=0
while IFS= read -r match; do
  file=${match%%:*}
  rest=${match#*:}
  line_no=${rest%%:*}
  line=${rest#*:}
  if [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
    include=${BASH_REMATCH[1]}
  elif [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+/[^\>]+)\> ]] &&
       [[ -e ${BASH_REMATCH[1]} ]]; then
    include=${BASH_REMATCH[1]}  # one of ours in angle brackets; system headers are not files here
  else
    continue
  fi
  checked=$((checked + 1))
  tree_of "$file"
  from=$tree
  if [[ -z ${may_use[$from]+x} ]]; then
    echo "$file: the tree '$from' has no line in the table of scripts/check-includes.sh" >&2
    failures=$((failures + 1))
    continue
  fi
  dir=${file%/*}
  [[ $dir == "$file" ]] && dir=.
  if [[ -e $dir/$include ]]; then
    target=$(realpath -m --relative-to=. "$dir/$include")
  elif [[ -e $include ]]; then
    target=$include
  else
    echo "$file:$line_no: \"$include\" is no file of the repository" >&2
    failures=$((failures + 1))
    continue
  fi
  tree_of "$target"
  to=$tree
  [[ $to == tests/* ]] && to=tests  # any test's helpers count as the tests' own
  if [[ " ${may_use[$from]} " != *" $to "* ]]; then
    echo "$file:$line_no: \"$include\" reaches into $to/, which $from/ may not use (allowed: ${may_use[$from]})" >&2
    failures=$((failures + 1))
  elif [[ " $sdk_libraries " == *" $to "* && -z ${public[$target]+x} ]]; then
    if [[ -n ${public[$file]+x} ]]; then
      echo "$file:$line_no: the public header includes \"$include\", which nuvix/$to.hpp does not list: the installed SDK would lack it" >&2
      failures=$((failures + 1))
    elif [[ $from != "$to" && " $public_only " == *" $from "* ]]; then
      echo "$file:$line_no: \"$include\" is $to/'s own; $from/ may include only the public headers that nuvix/$to.hpp lists" >&2
      failures=$((failures + 1))
    fi
  fi
done < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.hpp' '*.h' |
         xargs -0 -r grep -Hn -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' || true)

if [[ $failures -gt 0 ]]; then
  echo "includes: $failures include(s) point up or sideways, or past a library's public headers" >&2
  exit 1
fi
echo "includes: $checked includes, each within the layers its tree may use and their public headers"
