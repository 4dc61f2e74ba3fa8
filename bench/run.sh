#!/usr/bin/env bash
# Benchmarks: the size of the setup program without an archive (against the limit below which
# the archive reader finds an archive placed at the usual offset) and of the uninstaller, the
# delta encoder's patch sizes next to xdelta3's on the same file pairs.
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
stub=$top/build/bin/stub.exe
size=$(stat -c %s "$stub")
limit=196608
awk -v s="$size" -v l="$limit" 'BEGIN { printf "stub.exe: %d bytes (%.1f%% of the %d-byte limit)\n", s, 100 * s / l, l }'
# The peer's runtime: an installer of makensis with nothing to install.
peer_dir=$(mktemp -d)
printf 'Name "Empty"\nOutFile "%s/empty.exe"\nSetCompressor zlib\nSilentInstall silent\nSection\nSectionEnd\n' "$peer_dir" > "$peer_dir/empty.nsi"
if makensis -V1 "$peer_dir/empty.nsi" >/dev/null 2>&1; then
  peer=$(stat -c %s "$peer_dir/empty.exe")
  awk -v s="$size" -v p="$peer" 'BEGIN { printf "  ours / peer (an empty makensis installer, %d bytes): %.2f\n", p, s / p }'
fi
rm -rf "$peer_dir"
# The uninstaller that mksetup bundles: installed once per product, before its uninstall data.
uninstaller=$(stat -c %s "$top/build/bin/uninstall.exe")
awk -v u="$uninstaller" -v s="$size" 'BEGIN { printf "uninstall.exe: %d bytes (%.1f%% of the stub)\n", u, 100 * u / s }'
echo
bash "$top/bench/delta.sh" "$top/build/host"
echo
bash "$top/bench/install.sh"
