#!/usr/bin/env bash
# Building either program alone puts the program folder's files beside it:
# with some of build/share/velmir/ removed, building only velmir-board (and
# then only velmir) brings all of them back.
# Arguments: BUILD-DIR WITH-UI(0|1)
set -euo pipefail
build=$1 ui=$2
fail() { echo "program data test: $*" >&2; exit 1; }
data="$build/share/velmir"
targets=(velmir-board)
[ "$ui" = 1 ] && targets+=(velmir)
for target in "${targets[@]}"; do
  rm -f "$data/1.JPG" "$data/13.JPG" "$data/velmtips.dat" "$data/VELMIR.HLP"
  cmake --build "$build" --target "$target" >/dev/null || fail "building $target failed"
  for n in $(seq 13); do
    [ -f "$data/$n.JPG" ] || fail "building only $target left no $n.JPG in share/velmir"
  done
  for f in velmtips.dat VELMIR.HLP; do
    [ -f "$data/$f" ] || fail "building only $target left no $f in share/velmir"
  done
done
echo "program data test: ok (${targets[*]})"
