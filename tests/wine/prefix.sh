#!/usr/bin/env bash
# Creates the build tree's Wine prefix once; later calls return at once. A new prefix links the
# user's profile folders (Desktop, Documents, ...) to the host's home: they are made real folders
# inside the prefix, and Wine's menu builder is off, so nothing a test does lands outside it.
set -e
top=$(cd "$(dirname "$0")/../.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$top/build/wineprefix}
export WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=d;mshtml=d;winemenubuilder.exe=d"

# Replaces every link of a profile folder that leads out of the prefix by an empty folder.
keep_profiles_inside() {
  local link target
  for link in "$WINEPREFIX"/drive_c/users/*/*; do
    [ -L "$link" ] || continue
    target=$(readlink -f "$link" || true)
    case "$target" in "$WINEPREFIX"/*) continue ;; esac
    rm "$link"
    mkdir "$link"
  done
}

if [ -f "$WINEPREFIX/.project-ready" ]; then
  # Prefixes made before the profile folders were kept inside are mended in place.
  [ -f "$WINEPREFIX/.profiles-inside" ] && exit 0
  exec 9>"$WINEPREFIX.lock"
  flock 9
  keep_profiles_inside
  touch "$WINEPREFIX/.profiles-inside"
  exit 0
fi
mkdir -p "$(dirname "$WINEPREFIX")"
exec 9>"$WINEPREFIX.lock"
flock 9
[ -f "$WINEPREFIX/.project-ready" ] && exit 0
rm -rf "$WINEPREFIX"
wineboot -i >/dev/null 2>&1
wineserver -w
keep_profiles_inside
touch "$WINEPREFIX/.profiles-inside" "$WINEPREFIX/.project-ready"
