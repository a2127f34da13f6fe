#!/usr/bin/env bash
# scripts/run.sh takes its own options (--web, --serve, --host, --port, --cert-file,
# --key-file) out of the command line and passes the rest to the game; a table of command
# lines and what the script makes of them, then the combinations it refuses.
set -euo pipefail
# shellcheck source=../../scripts/run-args.sh
source "$(dirname "$0")/../../scripts/run-args.sh"

fail=0
# case NAME "ARGS" "MODE HOST PORT CERT KEY" "GAME ARGS"
case_() {
  local name=$1 got
  read -r -a args <<<"$2"
  if ! run_script_options "${args[@]}" 2>/dev/null; then
    printf 'FAIL %s: refused %s\n' "$name" "$2" >&2
    fail=1
    return
  fi
  got="$run_mode $run_host $run_port ${run_cert_file:--} ${run_key_file:--}|${run_game_args[*]}"
  if [[ $got != "$3|$4" ]]; then
    printf 'FAIL %s\n  args:   %s\n  got:    %s\n  wanted: %s\n' "$name" "$2" "$got" "$3|$4" >&2
    fail=1
  fi
}
refused() {
  read -r -a args <<<"$2"
  if run_script_options "${args[@]}" 2>/dev/null; then
    printf 'FAIL %s: took %s\n' "$1" "$2" >&2
    fail=1
  fi
}

case_ "nothing" "" "play 127.0.0.1 0 - -" ""
case_ "game options only" "--levels 1 --debug-log" "play 127.0.0.1 0 - -" "--levels 1 --debug-log"
case_ "serve" "--serve --levels 1" "serve 127.0.0.1 8443 - -" "--levels 1"
case_ "serve on a port" "--port 9443 --serve" "serve 127.0.0.1 9443 - -" ""
case_ "web" "--web" "web 127.0.0.1 8443 - -" ""
case_ "web on the LAN" "--web --host 0.0.0.0 --port=8444" "web 0.0.0.0 8444 - -" ""
case_ "web with a certificate" "--web --host=192.0.2.7 --cert-file c.pem --key-file=k.pem" \
  "web 192.0.2.7 8443 c.pem k.pem" ""
case_ "a play port" "--port 0 --seconds 5" "play 127.0.0.1 0 - -" "--seconds 5"
case_ "a prefix is not the option" "--webx --hosting 1" "play 127.0.0.1 0 - -" "--webx --hosting 1"

refused "web and serve" "--web --serve"
refused "a host without --web" "--host 0.0.0.0"
refused "a certificate without --web" "--cert-file c.pem --key-file k.pem"
refused "half a pair" "--web --cert-file c.pem"
refused "a port that is no number" "--port https"
refused "an option without its value" "--web --host"

[[ $fail -eq 0 ]] && echo "run.sh: its own options are taken out and checked in every case"
exit $fail
