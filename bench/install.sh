#!/usr/bin/env bash
# Silent installations of generated payloads under Wine: our setup program against an installer
# of the same payload built with Debian's makensis (same compressor, one stream per file). Each
# case runs both installers RUNS times in turn (ours, peer, ours, peer, ...) and prints the
# medians of time and peak memory as ours / peer. Cases: small files (SMALL_COUNT of 1 to 16 KB,
# 100 to a folder) with deflate and with bzip2; one MIX_MIB file with MIX_COUNT small ones; one
# BIG_MIB file with deflate and with bzip2; and the extraction of the big file against a plain
# inflate-and-write of the same zlib stream (native, and the same program built for Windows).
# STUB and MKSETUP name another setup runtime and authoring tool for our installers (e.g. an
# earlier build, for a before/after comparison), BENCH_DIR another work folder and BENCH_PREFIX another Wine prefix, so that two
# runs do not meet.
# CASES picks some of the cases by name (small-deflate small-bzip2 mix-deflate big-deflate
# big-bzip2 extraction; the extraction needs big-deflate's installer).
#   usage: bench/install.sh   (after `make build`; needs build/bin/mksetup and makensis)
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
stub=${STUB:-$top/build/bin/stub.exe}
mksetup=${MKSETUP:-$top/build/bin/mksetup}
big_mib=${BIG_MIB:-1024}
small_count=${SMALL_COUNT:-20000}
mix_mib=${MIX_MIB:-200}
mix_count=${MIX_COUNT:-5000}
runs=${RUNS:-3}
work=${BENCH_DIR:-$top/build/bench}
export WINEPREFIX=${BENCH_PREFIX:-$top/build/wineprefix} WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=d;mshtml=d;winemenubuilder.exe=d"
command -v makensis >/dev/null || { echo "makensis is missing (scripts/install-deps.sh)" >&2; exit 1; }
[ -x "$mksetup" ] || { echo "$mksetup is missing: make build" >&2; exit 1; }
bash "$top/tests/wine/prefix.sh" || exit 1
drive_c=$WINEPREFIX/drive_c
trap 'wineserver -k >/dev/null 2>&1' EXIT
wineserver -p
wine cmd /c exit </dev/null >/dev/null 2>&1

# timed OUT COMMAND...: runs the command under /usr/bin/time and appends "seconds KiB" to OUT.
timed() {
  local out=$1; shift
  /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" >/dev/null 2>&1
  local rc=$?
  [ $rc -eq 0 ] || echo "    (exit $rc: $*)" >&2
  cat "$work/time.txt" >> "$out"
}

# median FILE COLUMN: the median of a column of numbers.
median() { sort -g -k"$2","$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# report LABEL OURS PEER UNIT OURS_NAME PEER_NAME: one figure as ours / peer with both medians.
report() {
  printf '  %-24s %s %10s %-4s %s %10s %-4s  %s/%s %s\n' "$1" "$5" "$2" "$4" "$6" "$3" "$4" "$5" "$6" "$(ratio "$2" "$3")"
}

# run_case NAME PAYLOAD COMPRESSOR(deflate|bzip2): builds both installers once, then installs
# them RUNS times in turn and prints the medians.
run_case() {
  local name=$1 payload=$2 compressor=$3
  local dir=$work/$name ours_method nsis_method
  [ "$compressor" = bzip2 ] && { ours_method="bzip2:9"; nsis_method=bzip2; } || { ours_method="deflate:6"; nsis_method=zlib; }
  mkdir -p "$dir"
  cat > "$dir/setup.toml" <<TOML
title = "Benchmark $name"
product = "Benchmark $name"
default_folder = "C:\\\\bench\\\\ours-$name"
source = "$payload"
silent = true
compression = { blocks = "$ours_method", files = "$ours_method" }

[[files]]
source = "."
TOML
  cat > "$dir/setup.nsi" <<NSI
Name "Benchmark $name"
OutFile "$dir/nsis-setup.exe"
SetCompressor $nsis_method
InstallDir "C:\\bench\\nsis-$name"
SilentInstall silent
RequestExecutionLevel admin
Section
  SetOutPath \$INSTDIR
  File /r "$payload/*"
SectionEnd
NSI
  echo "$name ($compressor): $(du -sh --apparent-size "$payload" | cut -f1) in $(find "$payload" -type f | wc -l) files"
  # An installer built before from the same project and tools is used again (REBUILD=1 builds
  # anew): building the large payloads with bzip2 takes minutes.
  local ours_key peer_key
  ours_key=$(cat "$dir/setup.toml" "$stub" "$mksetup" | md5sum)
  peer_key=$(cat "$dir/setup.nsi" "$(command -v makensis)" | md5sum)
  if [ "${REBUILD:-0}" = 1 ] || [ ! -f "$dir/setup.exe" ] || [ "$(cat "$dir/ours.key" 2>/dev/null)" != "$ours_key" ]; then
    : > "$dir/build-ours.txt"
    timed "$dir/build-ours.txt" "$mksetup" --quiet --stub "$stub" "$dir/setup.toml" -o "$dir/setup.exe"
    echo "$ours_key" > "$dir/ours.key"
  fi
  if [ "${REBUILD:-0}" = 1 ] || [ ! -f "$dir/nsis-setup.exe" ] || [ "$(cat "$dir/peer.key" 2>/dev/null)" != "$peer_key" ]; then
    : > "$dir/build-peer.txt"
    timed "$dir/build-peer.txt" makensis -V1 "$dir/setup.nsi"
    echo "$peer_key" > "$dir/peer.key"
  fi
  cp "$dir/setup.exe" "$dir/nsis-setup.exe" "$drive_c/bench/"
  : > "$dir/ours.txt"; : > "$dir/peer.txt"
  local want got i
  want=$(du -sb --apparent-size "$payload" | cut -f1)
  for i in $(seq "$runs"); do
    rm -rf "$drive_c/bench/ours-$name" "$drive_c/bench/nsis-$name"
    timed "$dir/ours.txt" wine "C:\\bench\\setup.exe"
    got=$(du -sb --apparent-size "$drive_c/bench/ours-$name" 2>/dev/null | cut -f1)
    [ "$got" = "$want" ] || echo "    setup.exe installed ${got:-nothing} of $want bytes" >&2
    timed "$dir/peer.txt" wine "C:\\bench\\nsis-setup.exe" /S
    got=$(du -sb --apparent-size "$drive_c/bench/nsis-$name" 2>/dev/null | cut -f1)
    [ "$got" = "$want" ] || echo "    the peer installed ${got:-nothing} of $want bytes" >&2
  done
  rm -rf "$drive_c/bench/ours-$name" "$drive_c/bench/nsis-$name"
  rm -f "$drive_c/bench/setup.exe" "$drive_c/bench/nsis-setup.exe"
  report "build time (last built)" "$(median "$dir/build-ours.txt" 1)" "$(median "$dir/build-peer.txt" 1)" s ours peer
  report "install time" "$(median "$dir/ours.txt" 1)" "$(median "$dir/peer.txt" 1)" s ours peer
  report "install peak memory" "$(median "$dir/ours.txt" 2)" "$(median "$dir/peer.txt" 2)" KiB ours peer
  last_ours_secs=$(median "$dir/ours.txt" 1)
}

mkdir -p "$work" "$drive_c/bench"
stream=$work/payload-big.z
[ -f "$work/payload-big/big.dat" ] && [ "$(stat -c %s "$work/payload-big/big.dat")" -eq $((big_mib * 1048576)) ] &&
  [ -f "$stream" ] ||
  { rm -rf "$work/payload-big"; python3 "$top/bench/make_payload.py" big "$work/payload-big" "$big_mib" --zlib "$stream"; }
[ -d "$work/payload-small-$small_count" ] || python3 "$top/bench/make_payload.py" small "$work/payload-small-$small_count" "$small_count"
[ -d "$work/payload-mix-$mix_mib-$mix_count" ] ||
  python3 "$top/bench/make_payload.py" mix "$work/payload-mix-$mix_mib-$mix_count" "$mix_mib" "$mix_count"

# wanted NAME: 1 when CASES (names separated by spaces; all by default) holds NAME.
wanted() { [ -z "${CASES:-}" ] || [[ " $CASES " == *" $1 "* ]]; }
wanted small-deflate && run_case small-deflate "$work/payload-small-$small_count" deflate
wanted small-bzip2 && run_case small-bzip2 "$work/payload-small-$small_count" bzip2
wanted mix-deflate && run_case mix-deflate "$work/payload-mix-$mix_mib-$mix_count" deflate
wanted big-deflate && run_case big-deflate "$work/payload-big" deflate
wanted big-bzip2 && run_case big-bzip2 "$work/payload-big" bzip2

# Extraction: the big file's install against inflating the same stream into a file, natively and
# under the same Wine, in turn.
reference=$top/build/host/bench/inflate_reference
reference_exe=$top/build/win/bench/inflate_reference.exe
if wanted extraction && [ -x "$reference" ] && [ -f "$reference_exe" ]; then
  echo "extraction of the ${big_mib} MiB file (deflate):"
  cp "$work/big-deflate/setup.exe" "$reference_exe" "$stream" "$drive_c/bench/"
  : > "$work/extract-ours.txt"; : > "$work/extract-native.txt"; : > "$work/extract-wine.txt"
  for i in $(seq "$runs"); do
    rm -rf "$drive_c/bench/ours-big-deflate"
    timed "$work/extract-ours.txt" wine "C:\\bench\\setup.exe"
    rm -f "$work/reference.out"
    timed "$work/extract-native.txt" "$reference" "$stream" "$work/reference.out"
    rm -f "$drive_c/bench/reference.out"
    timed "$work/extract-wine.txt" wine "C:\\bench\\inflate_reference.exe" "C:\\bench\\payload-big.z" "C:\\bench\\reference.out"
  done
  cmp -s "$work/reference.out" "$work/payload-big/big.dat" || echo "    the reference did not restore the file" >&2
  ours=$(median "$work/extract-ours.txt" 1) native=$(median "$work/extract-native.txt" 1) wine_ref=$(median "$work/extract-wine.txt" 1)
  mbs() { awk -v s="$1" -v m="$big_mib" 'BEGIN { if (s > 0) printf "%.0f MB/s", m * 1.048576 / s; else print "-" }'; }
  report "time vs native" "$ours" "$native" s ours native
  report "time vs Windows build" "$ours" "$wine_ref" s ours ref
  echo "  speed: ours $(mbs "$ours"), native $(mbs "$native"), Windows build under Wine $(mbs "$wine_ref");" \
       "ours/native speed $(ratio "$native" "$ours")"
  rm -rf "$drive_c/bench/ours-big-deflate" "$drive_c/bench/reference.out" "$work/reference.out"
  rm -f "$drive_c/bench/setup.exe" "$drive_c/bench/inflate_reference.exe" "$drive_c/bench/payload-big.z"
fi
