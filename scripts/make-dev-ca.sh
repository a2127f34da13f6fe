#!/usr/bin/env bash
# Makes a development TLS set-up for the local tracker with the openssl CLI:
#   scripts/make-dev-ca.sh DIR [NAME...]  ->  DIR/ca.pem, DIR/server.pem, DIR/server.key
# A P-256 CA signs a P-256 server certificate for localhost, 127.0.0.1 and ::1, and for each
# extra NAME (IP:192.168.1.20 or DNS:laptop.local: what a phone on the LAN uses). The CA key
# lives only in a temporary directory and is deleted, so the CA can sign nothing else: a
# client may trust ca.pem without risk. Existing files are never replaced. The tracker makes
# the same three files itself (skydive-tracker make-ca DIR, or on start in --cert-dir).
set -euo pipefail

if [[ $# -lt 1 ]]; then
  echo "usage: $0 DIR [IP:ADDRESS|DNS:NAME...]" >&2
  exit 2
fi
dir=$1
shift
alt_names="DNS:localhost,IP:127.0.0.1,IP:::1"
for name in "$@"; do
  # Only what a subjectAltName entry can be: nothing else reaches the extension file.
  if [[ ! $name =~ ^(IP:[0-9A-Fa-f.:]+|DNS:[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?)$ ]]; then
    echo "error: $name is no IP:ADDRESS or DNS:NAME" >&2
    exit 2
  fi
  alt_names+=",$name"
done
for f in ca.pem server.pem server.key; do
  if [[ -e "$dir/$f" ]]; then
    echo "error: $dir/$f already exists" >&2
    exit 1
  fi
done
mkdir -p "$dir"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
umask 077

openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$work/ca.key" 2>/dev/null
openssl req -x509 -new -key "$work/ca.key" -sha256 -days 3650 \
  -subj "/O=Skydive development/CN=Skydive Tracker Development CA" \
  -addext "basicConstraints=critical,CA:TRUE,pathlen:0" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -addext "subjectKeyIdentifier=hash" \
  -out "$work/ca.pem"

openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$work/server.key" 2>/dev/null
openssl req -new -key "$work/server.key" -subj "/O=Skydive development/CN=localhost" \
  -out "$work/server.csr"
cat > "$work/server.ext" <<EXT
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = $alt_names
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
EXT
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" \
  -CAcreateserial -days 825 -sha256 -extfile "$work/server.ext" -out "$work/server.pem" 2>/dev/null

install -m 0600 "$work/server.key" "$dir/server.key"
install -m 0644 "$work/server.pem" "$dir/server.pem"
install -m 0644 "$work/ca.pem" "$dir/ca.pem"
echo "wrote $dir/ca.pem, $dir/server.pem, $dir/server.key"
