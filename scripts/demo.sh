#!/usr/bin/env bash
# Installs what is needed, builds, starts the local demo backend and runs the app against it with
# the simulated tunnel.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/bootstrap.sh"
# The program and the demo backend only; the tests are built by the test command.
bash "$root/scripts/build.sh" "$root/build" -- lumoravpn lumora-devbackend

data="$root/build/devbackend-data"
port=${LUMORA_DEMO_PORT:-8443}
mkdir -p "$data"
"$root/build/tools/devbackend/lumora-devbackend" --port "$port" --data-dir "$data" > "$data/backend.log" 2>&1 &
backend=$!
trap 'kill $backend 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  grep -q "listening on" "$data/backend.log" 2>/dev/null && break
  kill -0 $backend 2>/dev/null || { cat "$data/backend.log"; exit 1; }
  sleep 0.1
done

LUMORA_API_BASE="https://127.0.0.1:$port" LUMORA_API_CA="$data/dev-ca.pem" LUMORA_SIMULATE_TUNNEL=1 \
  "$root/build/host/lumoravpn" "$@"
