# Sourced by scripts/run.sh: the script's own options, and which skydive options the script
# adds to the caller's. For every option it would set, the caller's own value wins.
#   run_script_options "$@"            takes the script's own options out (see run.sh) into
#                                      run_mode (play|serve|web), run_host, run_port,
#                                      run_cert_file, run_key_file; the rest, for the game, into
#                                      run_game_args; 1 with a message on a bad combination
#   run_args_init "$@"                 remembers the caller's options
#   given OPTION                       whether the caller passed it ("OPTION V" or "OPTION=V")
#   value_of OPTION                    the caller's value of it
#   run_args URL CA_FILE GAME_ID KEY_FILE GAME_DIR HEADLESS(0|1)
#                                      sets the array run_added to what the script adds

run_mode=play
run_host=
run_port=
run_cert_file=
run_key_file=
run_game_args=()
run_script_options() {
  run_mode=play run_host= run_port= run_cert_file= run_key_file= run_game_args=()
  local serve=0 web=0 name value
  while [[ $# -gt 0 ]]; do
    name=$1
    case $name in
      --web) web=1 ;;
      --serve) serve=1 ;;
      --host | --port | --cert-file | --key-file | --host=* | --port=* | --cert-file=* | --key-file=*)
        if [[ $name == *=* ]]; then
          value=${name#*=}
          name=${name%%=*}
        elif [[ $# -lt 2 ]]; then
          echo "error: $name needs a value" >&2
          return 1
        else
          value=$2
          shift
        fi
        case $name in
          --host) run_host=$value ;;
          --port) run_port=$value ;;
          --cert-file) run_cert_file=$value ;;
          --key-file) run_key_file=$value ;;
        esac
        ;;
      *) run_game_args+=("$name") ;;
    esac
    shift
  done
  if [[ $web == 1 && $serve == 1 ]]; then
    echo "error: --web already keeps the tracker running; give --web or --serve" >&2
    return 1
  fi
  [[ $web == 1 ]] && run_mode=web
  [[ $serve == 1 ]] && run_mode=serve
  if [[ $run_mode != web && -n $run_host$run_cert_file$run_key_file ]]; then
    echo "error: --host, --cert-file and --key-file go with --web" >&2
    return 1
  fi
  if [[ -n $run_cert_file$run_key_file && (-z $run_cert_file || -z $run_key_file) ]]; then
    echo "error: --cert-file and --key-file go together" >&2
    return 1
  fi
  if [[ -n $run_port && ! $run_port =~ ^[0-9]+$ ]]; then
    echo "error: --port $run_port is no port number" >&2
    return 1
  fi
  # Kept running, the tracker is where the game and the README's examples look: port 8443.
  if [[ -z $run_port ]]; then
    if [[ $run_mode == play ]]; then run_port=0; else run_port=8443; fi
  fi
  [[ -n $run_host ]] || run_host=127.0.0.1
  return 0
}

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
