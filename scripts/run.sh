#!/usr/bin/env bash
# Builds the game and the reference tracker, starts the tracker on 127.0.0.1
# (its data in ./data/tracker), then plays: in a window when there is a
# display, otherwise the headless simulator with the autopilot for three
# levels. At the end it prints what the tracker stored. Ctrl-C stops both.
# Arguments are passed on to the skydive executable; for every option this script
# sets itself (--tracker-url, --ca-file, --game-id, --secret-key-file, --data-dir,
# --headless, --autopilot, --levels) the caller's value wins. A caller's --game-id
# and --secret-key-file are given to the tracker as well, so the two still meet.
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=scripts/run-args.sh
source scripts/run-args.sh
run_args_init "$@"

scripts/deps.sh build
scripts/build.sh release skydive skydive-tracker

bin=build/release
tracker_dir=data/tracker
game_dir=data/game
key_file=$tracker_dir/secret-key
admin_token_file=$tracker_dir/admin-token
game_id=1
given --game-id && game_id=$(value_of --game-id)
mkdir -p "$tracker_dir"

if given --secret-key-file; then
  key_file=$(value_of --secret-key-file)
else
  # The game's secret for this tracker: made once, readable by this user only.
  if [[ ! -s $key_file ]]; then
    (umask 077 && openssl rand -hex 24 >"$key_file")
  fi
  chmod 600 "$key_file"
fi
# The dashboard's admin token, made the same way.
if [[ ! -s $admin_token_file ]]; then
  (umask 077 && openssl rand -hex 24 >"$admin_token_file")
fi
chmod 600 "$admin_token_file"

tracker_pid=
game_pid=
tracker_log=$tracker_dir/serve.log

stop() {
  # Only what this script started, by its PID.
  if [[ -n $game_pid ]] && kill -0 "$game_pid" 2>/dev/null; then
    kill -TERM "$game_pid" 2>/dev/null || true
    wait "$game_pid" 2>/dev/null || true
  fi
  if [[ -n $tracker_pid ]] && kill -0 "$tracker_pid" 2>/dev/null; then
    kill -TERM "$tracker_pid" 2>/dev/null || true
    wait "$tracker_pid" 2>/dev/null || true
  fi
  game_pid=
  tracker_pid=
}
interrupted() {
  echo
  echo "Stopping..."
  stop
  report
  exit 130
}
report() {
  echo
  echo "What the tracker stored ($tracker_dir):"
  "$bin/tracker/skydive-tracker" report --data-dir "$tracker_dir" || true
}
trap interrupted INT TERM
trap stop EXIT

"$bin/tracker/skydive-tracker" serve --data-dir "$tracker_dir" --host 127.0.0.1 --port 0 \
  --game-id "$game_id" --secret-key-file "$key_file" --admin-token-file "$admin_token_file" \
  >"$tracker_log" 2>&1 &
tracker_pid=$!

url=
ca_file=
for _ in $(seq 1 100); do
  url=$(sed -n 's/^listening on //p' "$tracker_log" | head -n 1)
  ca_file=$(sed -n 's/^CA certificate: //p' "$tracker_log" | head -n 1)
  [[ -n $url ]] && break
  if ! kill -0 "$tracker_pid" 2>/dev/null; then
    echo "error: the tracker did not start:" >&2
    cat "$tracker_log" >&2
    exit 1
  fi
  sleep 0.1
done
if [[ -z $url ]]; then
  echo "error: the tracker did not say where it listens (see $tracker_log)" >&2
  exit 1
fi
echo "Tracker listening on $url (log: $tracker_log)"
echo "Dashboard: ${url%/tracker}/dashboard (log in with the token in $admin_token_file)"

headless=0
if [[ -z ${DISPLAY:-} ]]; then
  echo "No display: the headless simulator plays with the autopilot (three levels unless --levels)."
  headless=1
fi
run_args "$url" "$ca_file" "$game_id" "$key_file" "$game_dir" "$headless"
given --data-dir || mkdir -p "$game_dir"

"$bin/game/skydive" "${run_added[@]}" "$@" &
game_pid=$!
status=0
wait "$game_pid" || status=$?
game_pid=
stop
report
exit "$status"
