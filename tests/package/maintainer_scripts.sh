#!/usr/bin/env bash
# Runs the package's maintainer scripts as dpkg would, each in a mount namespace with a scratch
# /run (with or without a running systemd and system bus), the system tools replaced by stubs that
# record their calls. Checks what each script asked for and whether /run/lumoravpn survived.
#
# usage: maintainer_scripts.sh CONTROL_DIR   (root: mount namespaces)
set -euo pipefail
control=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/stubs"
for tool in systemctl deb-systemd-invoke dbus-send start-stop-daemon useradd getent; do
  printf '#!/bin/sh\necho "%s $*" >>"$CALLS"\n' "$tool" >"$work/stubs/$tool"
  chmod 755 "$work/stubs/$tool"
done
# The core's account is missing, as on a first install.
echo 'exit 2' >>"$work/stubs/getent"

# Calls in the order made, separated by ";".
reload='systemctl --system daemon-reload;dbus-send --system --type=method_call --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.ReloadConfig'
stop='deb-systemd-invoke stop lumora-tunneld.service'
signal='start-stop-daemon --stop --quiet --oknodo --exec /usr/lib/lumoravpn/lumora-tunneld --retry TERM/15/KILL/5'

account='getent passwd lumoravpn-core;useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin --comment LumoraVPN VLESS core lumoravpn-core'

# script, arguments, system running (systemd and bus), expected calls, /run/lumoravpn kept
cases=(
  "postinst|configure|yes|$account;$reload|kept"
  "postinst|configure 0.9.0|yes|$account;$reload|kept"
  "postinst|configure|no|$account|kept"
  "prerm|remove|yes|$stop|kept"
  "prerm|remove|no|$signal|kept"
  "prerm|upgrade 1.0.1|yes||kept"
  "prerm|deconfigure|yes||kept"
  "postrm|remove|yes|$reload|kept"
  "postrm|purge|yes|$reload|gone"
  "postrm|purge|no||gone"
  "postrm|upgrade 1.0.1|yes||kept"
)

failures=0
for row in "${cases[@]}"; do
  IFS='|' read -r script arguments running expected_calls expected_run <<<"$row"
  calls=$work/calls
  : >"$calls"
  # shellcheck disable=SC2086 # the arguments are words
  unshare --mount --propagation private env CALLS="$calls" PATH="$work/stubs:$PATH" \
    bash -c '
      set -e
      mount -t tmpfs lumora-scratch-run /run
      mkdir -p /run/lumoravpn
      if [ "$1" = yes ]; then
        mkdir -p /run/systemd/system /run/dbus
        python3 -c "import socket; socket.socket(socket.AF_UNIX).bind(\"/run/dbus/system_bus_socket\")"
      fi
      shift
      sh "$@"
      if [ -d /run/lumoravpn ]; then echo kept; else echo gone; fi >"$CALLS.run"
    ' - "$running" "$control/$script" $arguments
  name="$script $arguments (system running: $running)"
  if [ "$(paste -sd';' "$calls")" != "$expected_calls" ]; then
    echo "FAIL: $name called:"
    sed 's/^/    /' "$calls"
    failures=$((failures + 1))
  elif [ "$(cat "$calls.run")" != "$expected_run" ]; then
    echo "FAIL: $name: /run/lumoravpn $(cat "$calls.run"), expected $expected_run"
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
done
exit $((failures > 0))
