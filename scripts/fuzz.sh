#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target for SECONDS (default 30),
# as many at a time as there are cores, each on a fresh copy of its seed corpus fuzz/corpus/<name>/
# (the committed corpus is never written). Prints one line per target and fails
# on any finding: crash, leak, timeout, out-of-memory or sanitizer report.
# Inputs that found something are kept in build/fuzz/findings/<target>/.
#
#   scripts/fuzz.sh [SECONDS]
#   build/fuzz/fuzz/<target> build/fuzz/findings/<target>/<file>   # replays one
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/fuzz.sh [SECONDS]   (a whole number of seconds, default 30)" >&2
  exit 2
fi

targets=(json_reader_fuzz server_result_fuzz stored_record_fuzz events_file_fuzz tracker_form_fuzz)

echo "=== fuzz: build"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

work=$(mktemp -d "${TMPDIR:-/tmp}/skydive-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
findings_root=build/fuzz/findings

# One target: its summary line in $work/<name>/result, a failure marked by $work/<name>/failed.
run_target() {
  local target=$1 name=${1%_fuzz}
  local corpus=$work/$name/corpus artifacts=$work/$name/artifacts log=$work/$name/log
  mkdir -p "$corpus" "$artifacts"
  cp fuzz/corpus/"$name"/* "$corpus"/
  local seeds dict=() status=0 execs units found reported=0
  seeds=$(find "$corpus" -type f | wc -l)
  [[ -f fuzz/dict/$name.dict ]] && dict=(-dict="fuzz/dict/$name.dict")

  build/fuzz/fuzz/"$target" "$corpus" "${dict[@]}" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" >"$log" 2>&1 || status=$?

  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  units=$(find "$corpus" -type f | wc -l)
  found=$(find "$artifacts" -type f | wc -l)
  grep -qE '^(==[0-9]+==ERROR|SUMMARY: |.*runtime error: )' "$log" && reported=1
  if [[ $status -eq 0 && $found -eq 0 && $reported -eq 0 && -n $execs ]]; then
    printf '%-20s %12s executions in %s s, corpus %s -> %s, no findings\n' \
      "$target" "$execs" "$seconds" "$seeds" "$units" >"$work/$name/result"
  else
    touch "$work/$name/failed"
    mkdir -p "$findings_root/$target"
    [[ $found -gt 0 ]] && cp "$artifacts"/* "$findings_root/$target"/
    cp "$log" "$findings_root/$target/log"
    {
      printf '%-20s %12s executions, FINDING (exit %s, %s input(s)), see %s/%s/\n' \
        "$target" "${execs:-?}" "$status" "$found" "$findings_root" "$target"
      grep -E 'ERROR|SUMMARY|runtime error|_fuzz: ' "$log" | head -n 5 | sed 's/^/    /' || true
    } >"$work/$name/result"
  fi
}

echo "=== fuzz: ${seconds} s per target"
# Each target is one process on one core: run as many at once as there are cores.
slots=$(nproc)
running=0
for target in "${targets[@]}"; do
  if [[ $running -ge $slots ]]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$target" &
  running=$((running + 1))
done
wait

failed=()
for target in "${targets[@]}"; do
  name=${target%_fuzz}
  cat "$work/$name/result"
  [[ -e $work/$name/failed ]] && failed+=("$target")
done

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "=== fuzz: findings in ${failed[*]}" >&2
  exit 1
fi
echo "=== fuzz: no findings"
