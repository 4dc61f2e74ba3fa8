#!/usr/bin/env bash
# A silent installation of a generated payload under Wine: our setup program against an
# installer of the same payload built with Debian's makensis (same compressor: deflate, one
# stream per file), built and installed in the same run. Prints time and peak memory of both
# builds and installs, and the ratios ours / peer. Payloads: one large file (BIG_MIB, default
# 1024) and many small files (SMALL_COUNT, default 20000). A second large-file run at a quarter
# of the size shows whether the setup program's peak memory grows with the size of a file.
#   usage: bench/install.sh   (after `make build`; needs build/bin/mksetup and makensis)
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
big_mib=${BIG_MIB:-1024}
small_count=${SMALL_COUNT:-20000}
work=$top/build/bench
export WINEPREFIX=$top/build/wineprefix WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=d;mshtml=d;winemenubuilder.exe=d"
command -v makensis >/dev/null || { echo "makensis is missing (scripts/install-deps.sh)" >&2; exit 1; }
[ -x "$top/build/bin/mksetup" ] || { echo "build/bin/mksetup is missing: make build" >&2; exit 1; }
bash "$top/tests/wine/prefix.sh" || exit 1
drive_c=$WINEPREFIX/drive_c
trap 'wineserver -k >/dev/null 2>&1' EXIT
wineserver -p
wine cmd /c exit </dev/null >/dev/null 2>&1

# measure LABEL COMMAND...: runs the command once under /usr/bin/time, prints seconds and peak
# resident memory, and leaves them in $secs and $kib.
measure() {
  local label=$1; shift
  local out=$work/time.txt
  /usr/bin/time -f '%e %M' -o "$out" "$@" >/dev/null 2>&1
  local rc=$?
  read -r secs kib < "$out"
  printf '  %-28s %8.2f s %9d KiB peak%s\n' "$label" "$secs" "$kib" "$([ $rc -ne 0 ] && echo "  (exit $rc)")"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

run_case() {
  local name=$1 payload=$2
  local dir=$work/$name
  rm -rf "$dir" && mkdir -p "$dir"
  cat > "$dir/setup.toml" <<TOML
title = "Benchmark $name"
product = "Benchmark $name"
default_folder = "C:\\\\bench\\\\ours-$name"
source = "$payload"
silent = true
compression = { blocks = "deflate:6", files = "deflate:6" }

[[files]]
source = "."
TOML
  cat > "$dir/setup.nsi" <<NSI
Name "Benchmark $name"
OutFile "$dir/nsis-setup.exe"
SetCompressor zlib
InstallDir "C:\\bench\\nsis-$name"
SilentInstall silent
RequestExecutionLevel admin
Section
  SetOutPath \$INSTDIR
  File /r "$payload/*"
SectionEnd
NSI
  echo "$name payload: $(du -sh "$payload" | cut -f1) in $(find "$payload" -type f | wc -l) files"
  measure "build: mksetup" "$top/build/bin/mksetup" --quiet "$dir/setup.toml" -o "$dir/setup.exe"
  local b_secs=$secs b_kib=$kib
  measure "build: makensis" makensis -V1 "$dir/setup.nsi"
  echo "    ratio ours/peer: time $(ratio "$b_secs" "$secs"), memory $(ratio "$b_kib" "$kib")"
  rm -rf "$drive_c/bench/ours-$name" "$drive_c/bench/nsis-$name"
  cp "$dir/setup.exe" "$dir/nsis-setup.exe" "$drive_c/bench/"
  measure "install: setup.exe" wine "C:\\bench\\setup.exe"
  local i_secs=$secs i_kib=$kib
  measure "install: makensis installer" wine "C:\\bench\\nsis-setup.exe" /S
  echo "    ratio ours/peer: time $(ratio "$i_secs" "$secs"), memory $(ratio "$i_kib" "$kib")"
  local want got_ours got_peer
  want=$(du -sb --apparent-size "$payload" | cut -f1)
  got_ours=$(du -sb --apparent-size "$drive_c/bench/ours-$name" 2>/dev/null | cut -f1)
  got_peer=$(du -sb --apparent-size "$drive_c/bench/nsis-$name" 2>/dev/null | cut -f1)
  [ "$got_ours" = "$want" ] || echo "    setup.exe installed ${got_ours:-nothing} of $want bytes" >&2
  [ "$got_peer" = "$want" ] || echo "    the peer installed ${got_peer:-nothing} of $want bytes" >&2
  last_install_kib=$i_kib
  rm -f "$drive_c/bench/setup.exe" "$drive_c/bench/nsis-setup.exe"
  rm -rf "$drive_c/bench/ours-$name" "$drive_c/bench/nsis-$name"
}

mkdir -p "$work" "$drive_c/bench"
quarter=$((big_mib / 4))
[ -f "$work/payload-big/big.dat" ] && [ "$(stat -c %s "$work/payload-big/big.dat")" -eq $((big_mib * 1048576)) ] ||
  { rm -rf "$work/payload-big"; python3 "$top/bench/make_payload.py" big "$work/payload-big" "$big_mib"; }
[ -d "$work/payload-quarter" ] || python3 "$top/bench/make_payload.py" big "$work/payload-quarter" "$quarter"
[ -d "$work/payload-small" ] || python3 "$top/bench/make_payload.py" small "$work/payload-small" "$small_count"

run_case big "$work/payload-big"; big_kib=$last_install_kib
run_case quarter "$work/payload-quarter"; quarter_kib=$last_install_kib
run_case small "$work/payload-small"
echo "setup.exe peak memory, ${big_mib} MiB file vs ${quarter} MiB file: $(ratio "$big_kib" "$quarter_kib") (1.00 = does not grow with the file)"
