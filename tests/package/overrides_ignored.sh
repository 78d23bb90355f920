#!/usr/bin/env bash
# Shows that the package's program ignores LUMORA_API_CA and LUMORA_API_BASE. Each run starts a
# program as nobody, offscreen, in network and mount namespaces of its own where the production
# backend's host name resolves to a loopback TLS listener whose certificate a throwaway root signed;
# LUMORA_API_CA names that root. At start the program asks the backend for the current version:
# a program that trusts the throwaway root sends that request, one that keeps its pinned root
# refuses the handshake. The development build's program is the control: the same fixture sees
# its request.
#
# usage: overrides_ignored.sh PACKAGE_PROGRAM DEVELOPMENT_PROGRAM   (root: namespaces)
set -euo pipefail
package_program=$1
dev_program=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT

host=api.lumoravpn.com
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=throwaway root" \
  -keyout "$work/ca.key" -out "$work/ca.pem" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=$host" -keyout "$work/server.key" -out "$work/server.csr" 2>/dev/null
printf 'subjectAltName=DNS:%s,IP:127.0.0.1\n' "$host" >"$work/san"
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial -days 2 \
  -extfile "$work/san" -out "$work/server.pem" 2>/dev/null
chmod 644 "$work/ca.pem"
printf '127.0.0.1 localhost %s\n' "$host" >"$work/hosts"

# Runs PROGRAM with the given environment until the listener logs a line matching WAIT (at most
# 30 s), then 3 s more for anything that follows; prints the listener's log and the start-up log.
run() { # name program wait env...
  local name=$1 program=$2 wait=$3
  shift 3
  local dir=$work/$name
  mkdir -p "$dir/home" "$dir/runtime"
  chmod 700 "$dir/runtime"
  chown nobody "$dir/home" "$dir/runtime"
  unshare --net --mount --propagation private bash -s "$@" <<EOF
    set -e
    ip link set lo up
    mount --bind "$work/hosts" /etc/hosts
    python3 "$here/tls_listener.py" "$work/server.pem" "$work/server.key" "$dir/listener.log" 443 8443 &
    listener=\$!
    for _ in \$(seq 50); do grep -q listening "$dir/listener.log" 2>/dev/null && break; sleep 0.1; done
    setpriv --reuid=nobody --regid=nogroup --clear-groups env -i HOME="$dir/home" TMPDIR="$dir/home" \
      XDG_RUNTIME_DIR="$dir/runtime" QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=disabled: "\$@" \
      "$program" >"$dir/program.log" 2>&1 &
    app=\$!
    for _ in \$(seq 300); do grep -qE '$wait' "$dir/listener.log" && break; sleep 0.1; done
    sleep 3
    kill \$app \$listener 2>/dev/null || true
    wait \$app \$listener 2>/dev/null || true
EOF
  sed "s/^/  $name listener: /" "$dir/listener.log"
  sed "s/^/  $name start-up log: /" "$dir/home/lumora_startup.log" 2>/dev/null || true
}

failures=0
expect() { # description command...
  local description=$1
  shift
  if "$@"; then echo "ok: $description"; else echo "FAIL: $description"; failures=$((failures + 1)); fi
}
log() { cat "$work/$1/listener.log"; }

run development "$dev_program" '^request 443' LUMORA_API_CA="$work/ca.pem"
expect "control: the development build trusts LUMORA_API_CA and sends its request" \
  grep -q '^request 443 GET /v1/app/version' "$work/development/listener.log"

run package-ca "$package_program" '^refused 443' LUMORA_API_CA="$work/ca.pem"
expect "the package's program reaches the production host" grep -q '^connect 443' "$work/package-ca/listener.log"
expect "the package's program ignores LUMORA_API_CA: handshake refused, no request" \
  sh -c '! grep -q "^request" "$1" && grep -q "^refused 443" "$1"' - "$work/package-ca/listener.log"

run package-base "$package_program" '^refused 443' LUMORA_API_CA="$work/ca.pem" LUMORA_API_BASE=https://127.0.0.1:8443 \
  LUMORA_SIMULATE_TUNNEL=1
expect "the package's program ignores LUMORA_API_BASE: nothing reaches 127.0.0.1:8443" \
  sh -c '! grep -q " 8443" "$1" && grep -q "^connect 443" "$1"' - "$work/package-base/listener.log"
expect "the package's start-up log says nothing of the overrides" \
  sh -c '! grep -qi "LUMORA_\|simulat" "$1"/package-ca/home/lumora_startup.log "$1"/package-base/home/lumora_startup.log' - "$work"
expect "control: the development build's start-up log names LUMORA_API_CA" \
  grep -q LUMORA_API_CA "$work/development/home/lumora_startup.log"

exit $((failures > 0))
