#!/usr/bin/env bash
# Builds examples/minimal-game the way another game would and runs it headless against
# the reference tracker: the handshake must complete and its level reach the tracker.
#   tests/sdk/example_test.sh installed|subdirectory SOURCE_DIR BINARY_DIR [CXX_FLAGS]
# installed:    cmake --install of BINARY_DIR into a fresh prefix, which must hold only the
#               umbrella and public headers; the example finds it with find_package(NuvixSdk),
#               and a second build of it uses only pkg-config.
# subdirectory: the example includes SOURCE_DIR with add_subdirectory.
# The example's build trees stay under BINARY_DIR/sdk-example, so later runs are incremental.
set -euo pipefail
if [[ $# -lt 3 ]]; then
  echo "usage: $0 installed|subdirectory SOURCE_DIR BINARY_DIR [CXX_FLAGS]" >&2
  exit 2
fi
way=$1 src=$2 bin=$3 cxx_flags=${4:-}
example=$src/examples/minimal-game
work=$bin/sdk-example/$way
tracker_bin=$bin/tracker/skydive-tracker
run=$(mktemp -d "${TMPDIR:-/tmp}/sdk-example.XXXXXX")
tracker_pid=
cleanup() {
  if [[ -n $tracker_pid ]] && kill -0 "$tracker_pid" 2>/dev/null; then
    kill -TERM "$tracker_pid" 2>/dev/null || true
    wait "$tracker_pid" 2>/dev/null || true
  fi
  rm -rf "$run"
}
trap cleanup EXIT

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
configure=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "${launcher[@]}" "-DCMAKE_CXX_FLAGS=$cxx_flags")

echo "=== build the example ($way)"
case $way in
  installed)
    prefix=$work/prefix
    rm -rf "$prefix"
    cmake --install "$bin" --prefix "$prefix" >/dev/null
    cmake -S "$example" -B "$work/build" "${configure[@]}" "-DCMAKE_PREFIX_PATH=$prefix" >/dev/null
    ;;
  subdirectory)
    # This way compiles the whole SDK again: without optimization or debug information, since
    # what it checks is the wiring, and it is the longest test.
    cmake -S "$example" -B "$work/build" "${configure[@]}" -DCMAKE_BUILD_TYPE= "-DNUVIX_SDK_SOURCE_DIR=$src" >/dev/null
    ;;
  *)
    echo "error: unknown way '$way'" >&2
    exit 2
    ;;
esac
cmake --build "$work/build" -j 4
game=$work/build/minimal-game

if [[ $way == subdirectory ]]; then
  # Only the libraries: nothing looked for what the tests, the tracker or the game need.
  if grep -E '^(GTest_DIR|benchmark_DIR|CLI11_INCLUDE_DIR|HTTPLIB_FOUND)[:=]' "$work/build/CMakeCache.txt"; then
    echo "FAIL: add_subdirectory looked for more than the libraries need" >&2
    exit 1
  fi
fi

if [[ $way == installed ]]; then
  # Nothing of the SDK's source or build tree may be needed.
  if grep -q -e "$src/platform" -e "$bin/include-roots" "$work/build/compile_commands.json" 2>/dev/null ||
     grep -rq -e "$bin/include-roots" "$prefix/lib"*/cmake/NuvixSdk/; then
    echo "FAIL: the installed package points back into the SDK's tree" >&2
    exit 1
  fi
  # The umbrella headers and the public headers they list, nothing else: no library's own
  # header (the renderer's OpenGL side, the Bullet conversions, the JSON parser) is installed.
  expected=$(for umbrella in "$src"/nuvix/*.hpp; do
               echo "nuvix/${umbrella##*/}"
               sed -n -E 's/^#include "([^"]+)".*/\1/p' "$umbrella"
             done | sort)
  installed=$(cd "$prefix/include" && find . -type f | sed 's|^\./||' | sort)
  if ! diff -u --label "listed by nuvix/*.hpp" --label "installed" <(echo "$expected") <(echo "$installed"); then
    echo "FAIL: the installed headers are not the public ones (above)" >&2
    exit 1
  fi
  # By name, wherever the sources keep them.
  for own in renderer_impl.hpp bullet_math.hpp json_parser.hpp; do
    if [[ -z $(find "$src/platform" "$src/runtime" -name "$own") ]] ||
       [[ -n $(find "$prefix/include" -name "$own") ]]; then
      echo "FAIL: $own, a library's own header, is installed (or gone from the sources)" >&2
      exit 1
    fi
  done
  echo "=== build the example with pkg-config only"
  pc_dir=$(dirname "$(find "$prefix" -name nuvix-sdk.pc)")
  # shellcheck disable=SC2046,SC2086
  c++ $cxx_flags -o "$work/minimal-game-pkgconfig" "$example/main.cpp" \
    $(PKG_CONFIG_PATH=$pc_dir pkg-config --cflags --libs nuvix-sdk)
  status=0
  "$work/minimal-game-pkgconfig" >/dev/null 2>&1 || status=$?
  if [[ $status -ne 2 ]]; then
    echo "FAIL: the pkg-config build, run without arguments, exited $status instead of 2" >&2
    exit 1
  fi
  for seconds in 0 3601 15s -1 ""; do
    status=0
    "$work/minimal-game-pkgconfig" url ca key data "$seconds" >/dev/null 2>&1 || status=$?
    if [[ $status -ne 2 ]]; then
      echo "FAIL: a run of '$seconds' seconds exited $status instead of 2" >&2
      exit 1
    fi
  done
fi

echo "=== run it against the reference tracker"
game_id=2
(umask 077 && openssl rand -hex 24 >"$run/secret-key")
"$tracker_bin" serve --data-dir "$run/tracker" --host 127.0.0.1 --port 0 --game-id "$game_id" \
  --secret-key-file "$run/secret-key" >"$run/tracker.log" 2>&1 &
tracker_pid=$!
url=
for _ in $(seq 1 100); do
  url=$(sed -n 's/^listening on //p' "$run/tracker.log" | head -n 1)
  [[ -n $url ]] && break
  kill -0 "$tracker_pid" 2>/dev/null || break
  sleep 0.1
done
if [[ -z $url ]]; then
  echo "FAIL: the tracker did not start:" >&2
  cat "$run/tracker.log" >&2
  exit 1
fi
ca_file=$(sed -n 's/^CA certificate: //p' "$run/tracker.log" | head -n 1)

status=0
"$game" "$url" "$ca_file" "$run/secret-key" "$run/game" 2>"$run/game.log" || status=$?
cat "$run/game.log"
# A key the tracker does not know: the closing line says the client never initialized.
echo "not-the-key-of-game-$game_id" >"$run/wrong-key"
wrong_status=0
# 15 s: the first refusal, then the retry 10 s later, refused again.
"$game" "$url" "$ca_file" "$run/wrong-key" "$run/game-wrong-key" 15 2>"$run/wrong-key.log" || wrong_status=$?
kill -TERM "$tracker_pid"
wait "$tracker_pid" || true
tracker_pid=

report=$("$tracker_bin" report --data-dir "$run/tracker")
echo "$report"
fail=0
if [[ $status -ne 0 ]]; then
  echo "FAIL: minimal-game exited $status" >&2
  fail=1
fi
if ! grep -q "^client: initialized, player [1-9][0-9]*, every report delivered" "$run/game.log"; then
  echo "FAIL: the handshake did not complete" >&2
  fail=1
fi
if grep -q "application identifier" "$run/game.log"; then
  echo "FAIL: the example sets its identifier, yet the engine warned" >&2
  fail=1
fi
if ! grep -qE '^ +L001 +1 +1 ' <<<"$report"; then
  echo "FAIL: the level did not reach the tracker" >&2
  fail=1
fi
if [[ $wrong_status -ne 1 ]] || ! grep -q "^client: not initialized — the tracker refused the secret key" "$run/wrong-key.log"; then
  echo "FAIL: with a wrong key minimal-game exited $wrong_status and said:" >&2
  cat "$run/wrong-key.log" >&2
  fail=1
fi
exit $fail
