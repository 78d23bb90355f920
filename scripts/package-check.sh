#!/usr/bin/env bash
# Installs the package in a fresh minimal Debian 12 root (debootstrap, thrown away at the end) with
# `apt-get install ./lumoravpn_*.deb`; then, offline in a network namespace of its own: starts the
# program as an ordinary user offscreen to its first frame with LUMORA_API_CA set (its start-up log
# must not mention it), starts the service on the root's own system bus and asks its status as that
# user, stops it, purges the package and lists anything left behind: its own files, anything that
# appeared after the install, anything named after it, units, /run/lumoravpn, firewall tables.
#
# usage: scripts/package-check.sh [lumoravpn_<version>_<arch>.deb]
# Root; needs a Debian mirror: MIRROR, or else the one this machine's apt sources name for
# bookworm, as apt itself would use. Downloads are kept in /var/cache/lumora-package-check for the
# next run.
set -euo pipefail
self=$(realpath "$0")

step() { printf '\n=== %s\n' "$*"; }
in_root() { chroot "$target" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
  DEBIAN_FRONTEND=noninteractive "$@"; }
# What exists in the root, apart from run-time, user and package-manager state.
snapshot() {
  (cd "$target" && find . -xdev \( -path ./proc -o -path ./dev -o -path ./run -o -path ./tmp -o -path ./home \
     -o -path ./var/cache -o -path ./var/log -o -path ./var/lib/apt -o -path ./var/lib/dpkg -o -path ./root \) -prune \
     -o -print | sort)
}

# In a mount namespace of its own, whose mounts go with it: the root and the package in it.
install_and_purge() {
  deb=$1 work=$2 mirror=$3 cache=$4
  target=$work/root

  step "debootstrap --variant=minbase bookworm ($mirror)"
  debootstrap --variant=minbase --cache-dir="$cache/debootstrap" bookworm "$target" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { tail -n 30 "$work/debootstrap.log"; exit 1; }
  mount -t proc proc "$target/proc"
  mount --rbind /dev "$target/dev"
  mount -t tmpfs lumora-check-run "$target/run"
  mount --bind "$cache/apt" "$target/var/cache/apt/archives"
  # No service starts inside a package's scripts here: the root has no init of its own.
  printf '#!/bin/sh\nexit 101\n' >"$target/usr/sbin/policy-rc.d"
  chmod 755 "$target/usr/sbin/policy-rc.d"
  echo "Debian $(cat "$target/etc/debian_version"), $(in_root dpkg-query -W -f '.\n' | wc -l) packages"

  step "apt-get install ./$(basename "$deb")"
  cp "$deb" "$target/tmp/"
  in_root apt-get update -qq
  in_root apt-get install -y -q "./tmp/$(basename "$deb")" >"$work/install.log" 2>&1 ||
    { tail -n 40 "$work/install.log"; exit 1; }
  grep -E '^(Setting up lumoravpn|[0-9]+ upgraded)' "$work/install.log"
  in_root dpkg-query -W -f '${Status} ${Package} ${Version}\n' lumoravpn
  missing=$(in_root sh -c 'dpkg-query -W -f "\${Depends}\n" lumoravpn | tr "," "\n" | sed "s/(.*//; s/|.*//; s/ //g" |
    while read -r p; do dpkg-query -W -f "\${Status}\n" "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"; done')
  [ -z "$missing" ] || { echo "FAIL: dependencies not installed: $missing"; exit 1; }
  echo "every dependency installed"
  in_root useradd --create-home --shell /bin/sh lumora-user
  # Left behind is judged against this: the root with the package installed, and the package's list.
  snapshot >"$work/installed"
  in_root dpkg-query -L lumoravpn >"$work/ours"
  : >"$work/failures"

  # Offline from here: nothing the program or the service does leaves this namespace.
  unshare --net bash "$self" --offline "$work" </dev/null

  step "left behind by the package"
  # Its own paths still there, but for folders other packages share.
  kept=$(while read -r path; do
    [ -e "$target$path" ] || [ -L "$target$path" ] || continue
    [ -d "$target$path" ] && [ ! -L "$target$path" ] && in_root dpkg-query -S "$path" >/dev/null 2>&1 && continue
    echo "$path"
  done <"$work/ours")
  echo "its files still present: ${kept:-none}"
  [ -z "$kept" ] || echo "left behind: $kept" >>"$work/failures"
  # Whatever appeared after the install (the program's and the service's runs, the purge) and is
  # still there, outside the user's home.
  appeared=$(snapshot | comm -13 "$work/installed" -)
  echo "new since the install: ${appeared:-none}"
  [ -z "$appeared" ] || echo "appeared and stayed: $appeared" >>"$work/failures"

  if [ -s "$work/failures" ]; then
    step "FAILED"
    sed 's/^/  /' "$work/failures"
    exit 1
  fi
  step "package check passed"
}

# In a network namespace of its own, with nothing but loopback.
run_offline() {
  work=$1
  target=$work/root
  set +e
  fail() { echo "FAIL: $*"; echo "$*" >>"$work/failures"; }
  as_user() { chroot --userspec=lumora-user:lumora-user "$target" env -i PATH=/usr/bin:/bin HOME=/home/lumora-user \
      TMPDIR=/home/lumora-user LANG=C.UTF-8 "$@"; }
  ip link set lo up
  # The service's pid, found by its program as the package installed it (even once deleted).
  service_pid() {
    local exe
    for exe in /proc/[0-9]*/exe; do
      case $(readlink "$exe" 2>/dev/null) in "$target/usr/lib/lumoravpn/lumora-tunneld"*) basename "$(dirname "$exe")" ;; esac
    done
  }

  step "lumoravpn as lumora-user, offscreen, until its first frame (LUMORA_API_CA set)"
  printf 'not a certificate\n' >"$target/tmp/override.pem"
  frame=$(as_user timeout 60 env QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=disabled: \
    LUMORA_EXIT_AFTER_FIRST_FRAME=1 LUMORA_API_CA=/tmp/override.pem LUMORA_API_BASE=https://127.0.0.1:9 \
    lumoravpn 2>"$target/tmp/program.err")
  echo "program said: ${frame:-nothing}"
  [ "$frame" = "first frame" ] || { fail "no first frame"; sed 's/^/  stderr: /' "$target/tmp/program.err"; }
  startup_log=$target/home/lumora-user/lumora_startup.log
  if [ -s "$startup_log" ]; then
    sed 's/^/  start-up log: /' "$startup_log"
    ! grep -qi 'LUMORA_\|simulat' "$startup_log" || fail "the start-up log mentions a development override"
  else
    fail "no start-up log"
  fi

  step "lumora-tunneld started by the root's own system bus (no systemd) when lumora-user asks its Status"
  mkdir -p "$target/run/dbus"
  in_root dbus-daemon --system --fork --print-pid >"$target/tmp/bus.pid"
  for _ in $(seq 50); do [ -S "$target/run/dbus/system_bus_socket" ] && break; sleep 0.1; done
  answer=$(as_user dbus-send --system --print-reply --reply-timeout=20000 --dest=com.lumoravpn.Tunnel1 \
    /com/lumoravpn/Tunnel1 com.lumoravpn.Tunnel1.Status 2>&1)
  echo "$answer"
  grep -q '^ *string "' <<<"$answer" || fail "the bus did not start the service, or it did not answer"
  service=$(service_pid)
  echo "service running as pid ${service:-none}"
  [ -n "$service" ] || fail "no service process after the call"

  step "apt-get remove lumoravpn: the removal stops the service without systemd"
  in_root apt-get remove -y -q lumoravpn | grep -E '^Removing'
  still=$(service_pid)
  [ -z "$still" ] || fail "the service still runs after the removal (pid $still)"
  echo "service stopped: ${still:-yes}"
  kill "$(cat "$target/tmp/bus.pid")"

  step "apt-get purge lumoravpn"
  in_root apt-get purge -y -q lumoravpn | grep -E '^(Removing|Purging)'
  status=$(in_root dpkg-query -W -f '${Status}' lumoravpn 2>/dev/null)
  case $status in "" | *not-installed) echo "dpkg: lumoravpn ${status:-unknown}" ;; *) fail "dpkg still has lumoravpn: $status" ;; esac

  step "left behind"
  ours=$(cd "$target" && find . -xdev \( -path ./proc -o -path ./dev -o -path ./home -o -path ./tmp \) -prune -o \
    -iname '*lumora*' -print)
  echo "files and folders named after us: ${ours:-none}"
  [ -z "$ours" ] || fail "left behind: $ours"
  [ ! -e "$target/run/lumoravpn" ] || fail "/run/lumoravpn left behind"
  units=$(in_root find /etc/systemd /usr/lib/systemd /run -iname '*lumora*')
  echo "systemd units and links of ours: ${units:-none}"
  [ -z "$units" ] || fail "units left behind: $units"
  tables=$(nft list tables 2>&1)
  echo "nftables tables in this network namespace: ${tables:-none}"
  ! grep -q lumora <<<"$tables" || fail "firewall table left behind"
  echo "in lumora-user's home (the user's own data, which removal leaves alone):"
  (cd "$target/home/lumora-user" && find . -mindepth 1 | sed 's/^/  /')
}

case ${1:-} in
  --in-namespace) shift; install_and_purge "$@" ;;
  --offline) shift; run_offline "$@" ;;
  *)
    root=$(cd "$(dirname "$0")/.." && pwd)
    deb=$(realpath "${1:-$(ls "$root"/build-package/lumoravpn_*.deb | tail -n 1)}")
    mirror=${MIRROR:-$(apt-get indextargets --format '$(RELEASE) $(REPO_URI)' | awk '$1 == "bookworm" { print $2; exit }')}
    [ -n "$mirror" ] || { echo "no bookworm mirror in this machine's apt sources: set MIRROR" >&2; exit 1; }
    cache=/var/cache/lumora-package-check
    command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap
    work=$(mktemp -d /var/tmp/lumora-check.XXXXXX)
    trap 'rm -rf --one-file-system "$work"' EXIT
    mkdir -p "$cache/debootstrap" "$cache/apt"
    unshare --mount --propagation private bash "$self" --in-namespace "$deb" "$work" "$mirror" "$cache" </dev/null
    ;;
esac
