#!/usr/bin/env bash
# scripts/check-includes.sh on a small repository: includes within the layers pass;
# one that points up, one sideways, one through a relative path, and one from a tree
# the table does not know each fail with the file and line named. So does one of a
# library's own headers (those its umbrella nuvix/NAME.hpp does not list) from a game,
# the example or another library, and from a public header; tests may include them.
set -euo pipefail
check=$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-includes.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/check-includes.XXXXXX")
trap 'rm -rf "$work"' EXIT

make_repo() {  # make_repo DIR FILE=INCLUDE...
  local dir=$1; shift
  mkdir -p "$dir"
  git -C "$dir" init -q
  for header in platform/core/console.hpp gm/nvx_gm.hpp toolkit/timer/timer.hpp runtime/log/nvx_log.hpp; do
    mkdir -p "$dir/$(dirname "$header")" "$dir/nuvix"
    echo '#pragma once' >"$dir/$header"
    printf '#pragma once\n#include "%s"\n' "$header" >"$dir/nuvix/${header%%/*}.hpp"
  done
  echo '#pragma once' >"$dir/platform/core/own.hpp"  # listed by no umbrella
  for pair in "$@"; do
    local file=${pair%%=*} include=${pair#*=}
    [[ $include == \<* ]] || include="\"$include\""
    mkdir -p "$dir/$(dirname "$file")"
    printf '#pragma once\n#include <string>\n  #  include %s\n' "$include" >>"$dir/$file"
  done
  git -C "$dir" add -A
}

fail=0
expect() {  # expect NAME STATUS MESSAGE DIR
  local name=$1 status=$2 message=$3 dir=$4 out rc=0
  out=$("$check" "$dir" 2>&1) || rc=$?
  if [[ $rc -ne $status || $out != *"$message"* ]]; then
    echo "FAIL $name: exit $rc (wanted $status), output:" >&2
    echo "$out" >&2
    fail=1
  else
    echo "ok   $name"
  fi
}

make_repo "$work/good" gm/a.cpp=runtime/log/nvx_log.hpp gm/b.cpp=platform/core/console.hpp \
  toolkit/c.cpp=platform/core/console.hpp tests/gm/t.cpp=gm/nvx_gm.hpp \
  tests/gm/u.cpp=../../toolkit/../gm/nvx_gm.hpp
expect "layers respected" 0 "9 includes" "$work/good"  # with the four umbrellas' includes

make_repo "$work/public" examples/x.cpp='<nuvix/gm.hpp>' examples/y.cpp=platform/core/console.hpp \
  game/z.cpp=nuvix/toolkit.hpp toolkit/t.cpp='<platform/core/console.hpp>' \
  platform/core/p.cpp=platform/core/own.hpp tests/platform/t.cpp=platform/core/own.hpp
# The four umbrellas' includes count too.
expect "public headers from games, own headers in the library and its tests" 0 "10 includes" "$work/public"

make_repo "$work/example-own" examples/x.cpp=platform/core/own.hpp
expect "example includes an own header" 1 \
  'examples/x.cpp:3: "platform/core/own.hpp" is platform/'"'"'s own; examples/ may include only' "$work/example-own"

make_repo "$work/angle-own" game/x.cpp='<platform/core/own.hpp>'
expect "game includes an own header in angle brackets" 1 'game/x.cpp:3: "platform/core/own.hpp" is platform/' \
  "$work/angle-own"

make_repo "$work/library-own" toolkit/x.cpp=platform/core/own.hpp
expect "another library includes an own header" 1 '"platform/core/own.hpp" is platform/' "$work/library-own"

make_repo "$work/public-own" platform/core/console.hpp=platform/core/own.hpp
expect "public header includes an own header" 1 \
  'platform/core/console.hpp:4: the public header includes "platform/core/own.hpp"' "$work/public-own"

make_repo "$work/no-umbrella"
rm "$work/no-umbrella/nuvix/gm.hpp"
expect "umbrella missing" 2 "nuvix/gm.hpp is missing" "$work/no-umbrella"

make_repo "$work/up" platform/core/x.cpp=gm/nvx_gm.hpp
expect "up" 1 'platform/core/x.cpp:3: "gm/nvx_gm.hpp" reaches into gm/' "$work/up"

make_repo "$work/sideways" toolkit/x.hpp=runtime/log/nvx_log.hpp
expect "sideways" 1 'toolkit/x.hpp:3: "runtime/log/nvx_log.hpp" reaches into runtime/' "$work/sideways"

make_repo "$work/relative" platform/core/x.cpp=../../gm/nvx_gm.hpp
expect "relative path up" 1 'reaches into gm/' "$work/relative"

make_repo "$work/unknown" newtree/x.cpp=platform/core/console.hpp
expect "tree without a line" 1 "the tree 'newtree' has no line" "$work/unknown"

make_repo "$work/missing" gm/x.cpp=gm/not_there.hpp
expect "missing header" 1 '"gm/not_there.hpp" is no file of the repository' "$work/missing"

mkdir -p "$work/no-git/platform"
expect "not a git work tree" 2 "is not a git work tree" "$work/no-git"

exit $fail
