# Sourced by scripts/run.sh: which skydive options the script adds to the caller's. For
# every option it would set, the caller's own value wins.
#   run_args_init "$@"                 remembers the caller's options
#   given OPTION                       whether the caller passed it ("OPTION V" or "OPTION=V")
#   value_of OPTION                    the caller's value of it
#   run_args URL CA_FILE GAME_ID KEY_FILE GAME_DIR HEADLESS(0|1)
#                                      sets the array run_added to what the script adds

run_caller=()
run_args_init() { run_caller=("$@"); }

given() {
  local a
  for a in "${run_caller[@]}"; do
    [[ $a == "$1" || $a == "$1="* ]] && return 0
  done
  return 1
}

value_of() {
  local i
  for ((i = 0; i < ${#run_caller[@]}; i++)); do
    if [[ ${run_caller[i]} == "$1" ]]; then
      echo "${run_caller[i + 1]:-}"
      return
    elif [[ ${run_caller[i]} == "$1="* ]]; then
      echo "${run_caller[i]#*=}"
      return
    fi
  done
}

run_args() {
  local url=$1 ca_file=$2 game_id=$3 key_file=$4 game_dir=$5 headless=$6
  run_added=()
  given --tracker-url || run_added+=(--tracker-url "$url")
  given --ca-file || run_added+=(--ca-file "$ca_file")
  given --game-id || run_added+=(--game-id "$game_id")
  given --secret-key-file || run_added+=(--secret-key-file "$key_file")
  given --data-dir || run_added+=(--data-dir "$game_dir")
  if [[ $headless == 1 ]]; then
    # Headless only the autopilot wins levels; three of them unless the caller says how long.
    given --headless || run_added+=(--headless)
    given --autopilot || run_added+=(--autopilot)
    given --levels || given --seconds || run_added+=(--levels 3)
  fi
  return 0
}
