#!/usr/bin/env bash
# make-assets answers --help with its usage and refuses what it does not know, without
# writing anything; given a directory it fills it.
#   tests/tools/make_assets_test.sh BUILT_MAKE_ASSETS
set -euo pipefail
tool=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/make-assets.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

fail=0
check() {  # check NAME WANTED_STATUS WANTED_TEXT ARG...
  local name=$1 status=$2 text=$3 rc=0 out
  shift 3
  out=$("$tool" "$@" 2>&1) || rc=$?
  if [[ $rc -ne $status || $out != *"$text"* ]]; then
    echo "FAIL $name: exit $rc (wanted $status): $out" >&2
    fail=1
  fi
  if [[ $status -ne 0 || $name == help* ]] && [[ -n $(ls -A) ]]; then
    echo "FAIL $name: wrote $(ls -A)" >&2
    fail=1
    rm -rf -- ./* ./.[!.]* 2>/dev/null || true
  fi
}
check "help" 0 "Usage: make-assets [DIR]" --help
check "help short" 0 "Usage: make-assets [DIR]" -h
check "unknown option" 2 "make-assets: unexpected argument '--bogus'" --bogus
check "two directories" 2 "make-assets: unexpected argument 'b'" a b
check "a directory" 0 "wrote textures and sounds to out" out
if [[ -z $(find out -name '*.bmp') || -z $(find out -name '*.wav') ]]; then
  echo "FAIL a directory: no textures or sounds in out/" >&2
  fail=1
fi
[[ $fail -eq 0 ]] && echo "make-assets: usage, refusals and a written directory as expected"
exit $fail
