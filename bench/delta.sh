#!/usr/bin/env bash
# The delta encoder against xdelta3 on the same file pairs: two builds of one program (the
# writer library with one line changed), an edited text, random data with moved blocks, and the
# setup program against itself with an appended archive. Prints the sizes in bytes.
#   usage: bench/delta.sh [host build tree]   (default build/host; needs its libwriter.a)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
tree=${1:-$top/build/host}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v xdelta3 >/dev/null || { echo "xdelta3 is missing (scripts/install-deps.sh)" >&2; exit 1; }
[ -f "$tree/libwriter.a" ] || { echo "no $tree/libwriter.a: build the host tree first" >&2; exit 1; }

cxx=${CXX:-g++}
size_tool=$work/delta_size
"$cxx" -std=c++17 -O2 -I"$top" -I"$top/mksetup/lib" "$top/bench/delta_size.cpp" "$tree/libwriter.a" \
    -lz -lbz2 -lpthread -o "$size_tool"

# Pairs 1 and 2: two builds of a program (the delta tool itself) with one line of the library
# changed: a constant (code of the same length), then a message text (everything after it moves).
mkdir -p "$work/b1" "$work/b2" "$work/b3"
for b in b1 b2 b3; do cp "$top"/mksetup/lib/*.cpp "$top"/mksetup/lib/*.h "$work/$b/"; done
sed -i 's/constexpr uint32_t kGoodEnough = 4096;/constexpr uint32_t kGoodEnough = 8192;/' "$work/b2/delta.cpp"
sed -i 's/"operation cut short"/"the operation was cut short by the end of its section"/' "$work/b3/delta.cpp"
for b in b1 b2 b3; do
  "$cxx" -std=c++17 -O2 -I"$top" -I"$work/$b" "$top/bench/delta_size.cpp" "$work/$b"/*.cpp \
      -lz -lbz2 -lpthread -o "$work/$b/program"
done
cp "$work/b1/program" "$work/program.old"; cp "$work/b2/program" "$work/program.new"
cp "$work/b1/program" "$work/moved.old"; cp "$work/b3/program" "$work/moved.new"

# Pair 2: a text with edits.
text=/usr/share/common-licenses/GPL-3
[ -f "$text" ] || text=$top/docs/format.md
cp "$text" "$work/text.old"
sed -e '100,110d' -e 's/software/SOFTWARE/g' -e '300i An inserted line of the second version.' \
    "$text" > "$work/text.new"

# Pair 3: random data, its blocks moved and a few changed.
head -c 1048576 /dev/urandom > "$work/random.old"
{
  for i in 7 3 0 9 12 1 15 4 2 8 5 11 6 14 10 13; do
    dd if="$work/random.old" bs=65536 skip=$i count=1 status=none
    [ $((i % 5)) -eq 0 ] && head -c 200 /dev/urandom
  done
} > "$work/random.new"

# Pair 4: the setup program and the same program with a different archive appended.
pairs="program moved text random"
stub=$top/build/bin/stub.exe
if [ -f "$stub" ]; then
  cp "$stub" "$work/stub.old"
  { cat "$stub"; head -c 20000 /dev/urandom; } > "$work/stub.new"
  pairs="$pairs stub"
fi

printf '%-8s %10s %10s %10s %10s\n' pair target ours xdelta3 ratio
for p in $pairs; do
  t=$(stat -c %s "$work/$p.new")
  ours=$("$size_tool" "$work/$p.old" "$work/$p.new")
  xdelta3 -e -9 -f -s "$work/$p.old" "$work/$p.new" "$work/$p.vcdiff"
  xd=$(stat -c %s "$work/$p.vcdiff")
  awk -v p="$p" -v t="$t" -v o="$ours" -v x="$xd" \
      'BEGIN { printf "%-8s %10d %10d %10d %9.2fx\n", p, t, o, x, o / x }'
done
