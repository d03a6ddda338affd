#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR under /usr and runs what was
# installed: the layout, velmir-board --version, --help and show on the demo
# office, the installed demo office, velmir --version, the desktop file, the
# manual pages (compressed), the copyright file and the changelog.
# Arguments: BUILD-DIR SOURCE-DIR VERSION WITH-UI(0|1)
set -euo pipefail
build=$1 source=$2 version=$3 ui=$4
dest="$(mktemp -d)"
trap 'rm -rf "$dest"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

DESTDIR="$dest" cmake --install "$build" --prefix /usr >/dev/null
usr="$dest/usr"

# Everything installed lies where a Linux program's files belong.
unexpected="$(cd "$dest" && find . -type f | sed 's|^\./||' | grep -Ev \
  '^usr/bin/velmir(-board|-web)?$|^usr/lib/systemd/system/velmir-web@\.service$|^usr/share/velmir/|^usr/share/applications/velmir\.desktop$|^usr/share/icons/hicolor/(scalable|[0-9]+x[0-9]+)/apps/velmir\.(svg|png)$|^usr/share/man/man1/velmir(-board|-web)?\.1\.gz$|^usr/share/doc/velmir/' || true)"
[ -z "$unexpected" ] || fail "installed outside the layout: $unexpected"

board="$usr/bin/velmir-board"
[ -x "$board" ] || fail "no bin/velmir-board"
[ "$("$board" --version)" = "velmir-board $version" ] || fail "velmir-board --version: $("$board" --version)"
"$board" --help | grep -q '^  doctor FOLDER' || fail "velmir-board --help lacks doctor"
shown="$("$board" show "$source/data/demo/board")"
[ "$shown" = "$("$build/velmir-board" show "$source/data/demo/board")" ] || fail "show differs"
[ "$(printf '%s\n' "$shown" | wc -l)" -ge 2 ] || fail "show printed: $shown"

# The demo office, to be copied before use: a board that decodes, and its
# office options.
demo="$usr/share/velmir/demo"
[ -f "$demo/adminx.cfg" ] || fail "no demo office options in share/velmir/demo"
cmp -s "$demo/staffx.dat" "$source/data/demo/board/staffx.dat" || fail "demo board not installed"
cmp -s "$demo/staffx.jnl" "$source/data/demo/board/staffx.jnl" || fail "demo change journal not installed"
"$board" check "$demo" | grep -q '^ok 9 people' || fail "demo board: $("$board" check "$demo")"

web="$usr/bin/velmir-web"
[ -x "$web" ] || fail "no bin/velmir-web"
[ "$("$web" --version)" = "velmir-web $version" ] || fail "velmir-web --version: $("$web" --version)"
[ -f "$usr/lib/systemd/system/velmir-web@.service" ] || fail "no velmir-web@.service"
# The web server loads none of the desktop program's libraries.
if ldd "$web" | grep -qi 'libQt'; then fail "velmir-web links Qt"; fi

for page in velmir velmir-board velmir-web; do
  file="$usr/share/man/man1/$page.1.gz"
  [ -f "$file" ] || fail "no man page $page.1.gz"
  cmp -s <(gzip -dc "$file") "$source/docs/man/$page.1" || fail "$page.1.gz is not docs/man/$page.1"
  warnings="$(gzip -dc "$file" | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z 2>&1)"
  [ -z "$warnings" ] || fail "$page.1: $warnings"
done

doc="$usr/share/doc/velmir"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' \
  "$doc/copyright" || fail "no machine-readable copyright file"
# The changelog's newest entry is this version.
first="$(gzip -dc "$doc/changelog.gz" | head -n 1)"
[ "$first" = "velmir ($version) unstable; urgency=medium" ] ||
  fail "changelog.gz begins with \"$first\", not an entry for $version (cmake/package/changelog)"

if [ "$ui" = 1 ]; then
  [ "$("$usr/bin/velmir" --version)" = "velmir $version" ] || fail "velmir --version"
  command -v desktop-file-validate >/dev/null || fail "desktop-file-validate is missing (scripts/install-deps)"
  desktop-file-validate "$usr/share/applications/velmir.desktop" || fail "desktop file not valid"
  icons="$source/data/icons"
  if [ -f "$icons/velmir.svg" ]; then
    [ -f "$usr/share/icons/hicolor/scalable/apps/velmir.svg" ] || fail "scalable icon not installed"
  fi
  for size in 32 48 64 128; do
    [ -f "$icons/velmir-$size.png" ] || continue
    [ -f "$usr/share/icons/hicolor/${size}x$size/apps/velmir.png" ] || fail "$size px icon not installed"
  done
fi
echo "install test: ok ($(cd "$dest" && find . -type f | wc -l) files)"
