#!/usr/bin/env bash
# Benchmark of building: mksetup next to makensis, both building a setup from the same
# generated payload (bench/make_payload.py: one large file of mixed compressible data, 1 GiB by
# default, and 20,000 small files) with the same compressor (bzip2, one stream per file), in
# the same run. Reports the wall time, the peak memory (maximum resident set size) and the
# size of each setup. mksetup's peak memory depends on its thread count, not on the payload.
#
#   bash bench/mksetup.sh                    # the full payload
#   BENCH_LARGE_MB=64 BENCH_SMALL_FILES=2000 bash bench/mksetup.sh   # a quick run
#
# The payload is generated once into $BENCH_DIR (default build/bench/mksetup) and reused.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
mksetup=${MKSETUP:-$top/build/bin/mksetup}
stub=${STUB:-$top/build/bin/stub.exe}
work=${BENCH_DIR:-$top/build/bench/mksetup}
large_mb=${BENCH_LARGE_MB:-1024}
small=${BENCH_SMALL_FILES:-20000}

for tool in "$mksetup" makensis python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (make build; scripts/install-deps.sh)" >&2; exit 1; }
done
[ -f "$stub" ] || { echo "missing: $stub (make build)" >&2; exit 1; }

payload=$work/payload
stamp=$work/payload-$large_mb-$small.stamp
if [ ! -f "$stamp" ]; then
  echo "generating the payload: ${large_mb} MiB large file, $small small files ..."
  rm -rf "$payload" "$work"/payload-*.stamp
  mkdir -p "$payload"
  python3 "$top/bench/make_payload.py" big "$payload" "$large_mb"
  python3 "$top/bench/make_payload.py" small "$payload/small" "$small"
  touch "$stamp"
fi

cat > "$work/setup.toml" <<EOF
title = "Benchmark Setup"
product = "Benchmark"
default_folder = "#Program Files#\\\\Benchmark"
source = "payload"
compression = { blocks = "bzip2:9", files = "bzip2:9" }
[[files]]
source = "."
EOF

cat > "$work/bench.nsi" <<EOF
Name "Benchmark"
OutFile "$work/nsis-setup.exe"
InstallDir "\$PROGRAMFILES\\Benchmark"
SetCompressor bzip2
RequestExecutionLevel admin
Section
  SetOutPath "\$INSTDIR"
  File /r "$payload/*.*"
SectionEnd
EOF

measure() {  # name, command...: prints "name seconds peak_KiB"
  local name=$1
  shift
  /usr/bin/time -f "%e %M" -o "$work/$name.time" "$@" >/dev/null 2>"$work/$name.log" ||
    { echo "$name failed:" >&2; cat "$work/$name.log" >&2; exit 1; }
  echo "$name $(tail -1 "$work/$name.time")"
}

rm -f "$work/mksetup-setup.exe" "$work/nsis-setup.exe"
bytes=$(du -sb "$payload" | cut -f1)
files=$(find "$payload" -type f | wc -l)
echo "payload: $files files, $bytes bytes; cores: $(nproc)"
m=$(measure mksetup "$mksetup" "$work/setup.toml" -o "$work/mksetup-setup.exe" --stub "$stub" -q)
n=$(measure makensis makensis -V1 "$work/bench.nsi")

printf '\n%-10s %10s %12s %14s\n' tool seconds "peak MiB" "setup bytes"
for row in "$m" "$n"; do
  set -- $row
  out=$work/$1-setup.exe
  [ "$1" = makensis ] && out=$work/nsis-setup.exe
  size=$(stat -c %s "$out" 2>/dev/null || echo "-")
  awk -v t="$1" -v s="$2" -v k="$3" -v z="$size" 'BEGIN { printf "%-10s %10.1f %12.1f %14s\n", t, s, k / 1024, z }'
done
"$mksetup" inspect "$work/mksetup-setup.exe" >/dev/null && echo "mksetup's setup verified (every file decoded)"
