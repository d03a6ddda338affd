#!/usr/bin/env bash
# The systemd unit of velmir-web: systemd-analyze verify finds nothing to say
# about it (an unknown or misspelt directive is said, and fails here), and
# it keeps the service away from root and from the rest of the system.
# Exits 77 (skipped) where systemd-analyze is missing.
# Usage: web_unit_test.sh VELMIR_WEB SOURCE_DIR
set -euo pipefail
web="$1"
unit="$2/data/systemd/velmir-web@.service"
command -v systemd-analyze >/dev/null || { echo "skipped: no systemd-analyze"; exit 77; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# An instance, with the built program in the installed one's place.
sed "s#/usr/bin/velmir-web#$web#" "$unit" >"$work/velmir-web@office.service"
out="$(systemd-analyze verify --man=no "$work/velmir-web@office.service" 2>&1)" || {
  echo "$out"; exit 1; }
if [ -n "$out" ]; then
  echo "systemd-analyze verify says:"; echo "$out"; exit 1
fi

for line in "User=velmir-web" "NoNewPrivileges=yes" "ProtectSystem=strict" "ProtectHome=yes" \
  "PrivateTmp=yes" "ReadWritePaths=-/srv/velmir/%i" \
  "ReadWritePaths=-/etc/velmir/web-%i.accounts" "LoadCredential=tls-key:/etc/velmir/web-%i.key" \
  "ExecReload=/bin/kill -HUP \$MAINPID" \
  "ExecStart=/usr/bin/velmir-web serve --config /etc/velmir/web-%i.conf"; do
  grep -qxF "$line" "$unit" || { echo "the unit lacks: $line"; exit 1; }
done
if grep -qE '^(User|Group)=root' "$unit"; then echo "the unit runs as root"; exit 1; fi
echo "web_unit_test: the unit verifies"
