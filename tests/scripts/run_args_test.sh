#!/usr/bin/env bash
# scripts/run.sh adds its own skydive options only where the caller gave none; a table of
# command lines and what the script then adds, headless and with a display.
set -euo pipefail
# shellcheck source=../../scripts/run-args.sh
source "$(dirname "$0")/../../scripts/run-args.sh"

fail=0
# case NAME HEADLESS "CALLER ARGS" "WANTED ADDED ARGS"
case_() {
  local name=$1 headless=$2 got
  read -r -a caller <<<"$3"
  run_args_init "${caller[@]}"
  run_args U C 1 K D "$headless"
  got="${run_added[*]}"
  if [[ $got != "$4" ]]; then
    printf 'FAIL %s\n  caller: %s\n  added:  %s\n  wanted: %s\n' "$name" "$3" "$got" "$4" >&2
    fail=1
  fi
}
all="--tracker-url U --ca-file C --game-id 1 --secret-key-file K --data-dir D"
case_ "nothing given, headless" 1 "" "$all --headless --autopilot --levels 3"
case_ "nothing given, a display" 0 "" "$all"
case_ "own --levels" 1 "--levels 1" "$all --headless --autopilot"
case_ "own --levels=N" 1 "--levels=1" "$all --headless --autopilot"
case_ "own --seconds" 1 "--seconds=20" "$all --headless --autopilot"
case_ "own --headless --autopilot" 1 "--headless --autopilot" "$all --levels 3"
case_ "own tracker and files" 1 "--tracker-url X --ca-file=Y --data-dir Z --secret-key-file W --game-id 7" \
  "--headless --autopilot --levels 3"
case_ "other options only" 0 "--debug-log --app-version 2.0" "$all"
case_ "a prefix is not the option" 0 "--game-idx 3" "$all"

# value_of: what the tracker is given when the caller chose the game and its key.
run_args_init --debug-log --game-id 7 --secret-key-file=/keys/seven
[[ $(value_of --game-id) == 7 && $(value_of --secret-key-file) == /keys/seven && -z $(value_of --levels) ]] || {
  echo "FAIL value_of: game $(value_of --game-id), key $(value_of --secret-key-file)" >&2
  fail=1
}
[[ $fail -eq 0 ]] && echo "run.sh: the caller's options win in every case"
exit $fail
