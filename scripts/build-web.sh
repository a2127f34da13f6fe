#!/usr/bin/env bash
# Builds the game for the web and writes a playable site to OUT_DIR: index.html and
# what it loads (code, data, assets, the web app manifest and icon).
# Usage: scripts/build-web.sh OUT_DIR [--game-id N] [--secret-key-file FILE] [--tracker-url URL]
# Without --tracker-url the page reports to /tracker on its own origin. The secret key
# ships inside the site, as it ships inside every copy of the game; it is read from the
# file and never printed.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: $0 OUT_DIR [--game-id N] [--secret-key-file FILE] [--tracker-url URL]" >&2
  exit 2
}
[[ $# -ge 1 ]] || usage
out=$1
shift
game_id=
key_file=
tracker_url=
while [[ $# -gt 0 ]]; do
  case $1 in
    --game-id) [[ $# -ge 2 ]] || usage; game_id=$2; shift 2 ;;
    --secret-key-file) [[ $# -ge 2 ]] || usage; key_file=$2; shift 2 ;;
    --tracker-url) [[ $# -ge 2 ]] || usage; tracker_url=$2; shift 2 ;;
    *) usage ;;
  esac
done
if [[ -n $game_id && ! $game_id =~ ^[0-9]+$ ]]; then
  echo "build-web: --game-id: expected a number, got '$game_id'" >&2
  exit 2
fi
if [[ -n $key_file && ! -r $key_file ]]; then
  echo "build-web: --secret-key-file: cannot read $key_file" >&2
  exit 2
fi
if [[ -n $tracker_url && ! $tracker_url =~ ^https:// ]]; then
  echo "build-web: --tracker-url: expected an https URL, got '$tracker_url'" >&2
  exit 2
fi

# One build of the tree at a time (tests build sites side by side); the lock ends with the script.
mkdir -p build
exec 9>build/.build-web.lock
flock 9
scripts/web-deps.sh build
cmake --preset web >/dev/null
NODE_PATH=/usr/share/nodejs cmake --build --preset web --target skydive

mkdir -p "$out"
bin=build/web/game
cp "$bin/skydive.js" "$bin/skydive.wasm" "$bin/skydive.data" "$out/"
cp web/index.html web/skydive.css web/skydive-page.js web/manifest.webmanifest web/icon-192.png web/icon-512.png "$out/"
# The site's configuration, written by node so every value is a well-formed JS string;
# the key goes from its file straight into the site.
(umask 077 && GAME_ID=$game_id TRACKER_URL=$tracker_url KEY_FILE=$key_file node -e '
  const fs = require("fs");
  const config = {};
  if (process.env.GAME_ID) config.gameId = Number(process.env.GAME_ID);
  if (process.env.TRACKER_URL) config.trackerUrl = process.env.TRACKER_URL;
  if (process.env.KEY_FILE) config.secretKey = fs.readFileSync(process.env.KEY_FILE, "utf8").split("\n")[0].trim();
  fs.writeFileSync(process.argv[1], "window.SKYDIVE_CONFIG = " + JSON.stringify(config) + ";\n");
' "$out/skydive-config.js")
chmod 644 "$out/skydive-config.js"
echo "build-web: site written to $out"
