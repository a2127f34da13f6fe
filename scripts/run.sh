#!/usr/bin/env bash
# Builds the game and the reference tracker, starts the tracker on 127.0.0.1
# (its data in ./data/tracker), then plays: in a window when there is a
# display, otherwise the headless simulator with the autopilot for three
# levels. At the end it prints what the tracker stored. Ctrl-C stops both.
# Arguments are passed on to the skydive executable; for every option this script
# sets itself (--tracker-url, --ca-file, --game-id, --secret-key-file, --data-dir,
# --headless, --autopilot, --levels) the caller's value wins. A caller's --game-id
# and --secret-key-file are given to the tracker as well, so the two still meet.
#
# The script's own options (not passed on):
#   --serve             after the game, keep the tracker and its dashboard running until
#                       Ctrl-C, on port 8443 (where the README's examples look)
#   --web               build the game for the browser (scripts/build-web.sh build/web-site)
#                       and serve it from the tracker under /play/ until Ctrl-C, on port 8443;
#                       it prints the address to open and how a phone gets to trust it
#   --host ADDRESS      with --web: where the tracker listens (default 127.0.0.1, this
#                       machine only; 0.0.0.0 or the machine's address lets a phone on the
#                       same network in)
#   --port N            the tracker's port (default 0, a free one; 8443 with --serve or --web)
#   --cert-file FILE --key-file FILE
#                       with --web: serve this certificate instead of the development CA's
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=scripts/run-args.sh
source scripts/run-args.sh
run_script_options "$@" || exit 2
set -- "${run_game_args[@]}"
run_args_init "$@"

scripts/deps.sh build
if [[ $run_mode == web ]]; then
  scripts/build.sh release skydive-tracker
else
  scripts/build.sh release skydive skydive-tracker
fi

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

is_loopback() { [[ $1 == 127.* || $1 == ::1 || $1 == localhost ]]; }
# The addresses a phone on the same network can reach this machine at.
lan_addresses() {
  if [[ $run_host == 0.0.0.0 || $run_host == :: ]]; then
    hostname -I 2>/dev/null | tr ' ' '\n' | grep -v -e '^$' -e '^127\.' -e '^::1$' -e '^fe80:' || true
  else
    echo "$run_host"
  fi
}

tracker_args=(serve --data-dir "$tracker_dir" --host "$run_host" --port "$run_port"
  --game-id "$game_id" --secret-key-file "$key_file" --admin-token-file "$admin_token_file")
site=build/web-site
if [[ $run_mode == web ]]; then
  if [[ ! -x scripts/build-web.sh ]]; then
    echo "error: scripts/build-web.sh is not in this tree yet: there is no web build to serve" >&2
    exit 1
  fi
  scripts/build-web.sh "$site" --game-id "$game_id" --secret-key-file "$key_file"
  tracker_args+=(--web-root "$site")
  if [[ -n $run_cert_file ]]; then
    tracker_args+=(--cert-file "$run_cert_file" --key-file "$run_key_file")
  elif ! is_loopback "$run_host"; then
    # The development certificate names only this machine's loopback; a phone reaches it by
    # a LAN address, so it gets a set of its own naming those (a new CA for each new set).
    names=()
    while read -r address; do
      [[ -n $address ]] || continue
      if [[ $address =~ ^[0-9.]+$ || $address == *:* ]]; then names+=("IP:$address"); else names+=("DNS:$address"); fi
    done < <(lan_addresses)
    lan_certs=$tracker_dir/certs-$(printf '%s\n' "${names[@]}" | sha256sum | cut -c1-12)
    [[ -e $lan_certs/ca.pem ]] || scripts/make-dev-ca.sh "$lan_certs" "${names[@]}" >/dev/null
    tracker_args+=(--cert-dir "$lan_certs")
  fi
fi

"$bin/tracker/skydive-tracker" "${tracker_args[@]}" >"$tracker_log" 2>&1 &
tracker_pid=$!

url=
ca_file=
# The last line the tracker prints once it serves.
ready='^listening on '
[[ $run_mode == web ]] && ready='^game: '
for _ in $(seq 1 100); do
  if grep -q "$ready" "$tracker_log"; then
    url=$(sed -n 's/^listening on //p' "$tracker_log" | head -n 1)
    ca_file=$(sed -n 's/^CA certificate: //p' "$tracker_log" | head -n 1)
    break
  fi
  if ! kill -0 "$tracker_pid" 2>/dev/null; then
    echo "error: the tracker did not start:" >&2
    cat "$tracker_log" >&2
    if grep -q '^error: cannot listen' "$tracker_log" && [[ $run_port != 0 ]]; then
      echo "(port $run_port is taken: --port N picks another, --port 0 a free one)" >&2
    fi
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

# Serves until Ctrl-C, which stops the tracker and prints the report.
serve_until_interrupted() {
  echo "Ctrl-C stops the tracker."
  wait "$tracker_pid" || true
  tracker_pid=
  echo "error: the tracker stopped (see $tracker_log)" >&2
  report
  exit 1
}

if [[ $run_mode == web ]]; then
  port=${url##*:}
  port=${port%%/*}
  echo
  if is_loopback "$run_host"; then
    echo "Open https://127.0.0.1:$port/play/ in a browser on this machine."
    echo "For a phone on the same network, run again with --host 0.0.0.0 (every address of this"
    addresses=$(hostname -I 2>/dev/null | xargs || true)
    echo "machine) or --host ADDRESS (one of: ${addresses:-see 'ip addr'})."
  else
    echo "Open on a phone on the same network:"
    while read -r address; do
      [[ -n $address ]] || continue
      [[ $address == *:* ]] && address="[$address]"
      echo "  https://$address:$port/play/"
    done < <(lan_addresses)
  fi
  echo
  if [[ -n $ca_file ]]; then
    echo "The tracker's certificate comes from a development CA, $ca_file. Trust it once:"
    echo "  Chromium: Settings > Privacy and security > Security > Manage certificates >"
    echo "    Authorities > Import, the file, \"Trust this certificate for identifying websites\"."
    echo "  Firefox: Settings > Privacy & Security > Certificates > View Certificates >"
    echo "    Authorities > Import, \"Trust this CA to identify websites\"."
    echo "  Android: copy the file to the phone, then Settings > Security > Encryption &"
    echo "    credentials > Install a certificate > CA certificate."
    echo "  iOS: AirDrop or mail the file to the phone, open it and install the profile"
    echo "    (Settings > General > VPN & Device Management), then turn it on under Settings >"
    echo "    General > About > Certificate Trust Settings."
    echo "Or give the tracker a real certificate for the name the phone uses:"
    echo "  scripts/run.sh --web --host ADDRESS --cert-file CHAIN.pem --key-file KEY.pem"
  fi
  serve_until_interrupted
fi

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
if [[ $run_mode == serve ]]; then
  echo
  echo "The game ended (status $status); the tracker and its dashboard keep running:"
  echo "  tracker:   $url"
  echo "  dashboard: ${url%/tracker}/dashboard"
  echo "  admin token file: $admin_token_file"
  echo "  CA certificate:   $ca_file"
  serve_until_interrupted
fi
stop
report
exit "$status"
