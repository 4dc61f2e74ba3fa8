#!/usr/bin/env bash
# Creates the build tree's Wine prefix once; later calls return at once. A new prefix links the
# user's profile folders (Desktop, Documents, ...) to the host's home: they are made real folders
# inside the prefix, and Wine's menu builder is off, so nothing a test does lands outside it.
set -e
top=$(cd "$(dirname "$0")/../.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$top/build/wineprefix}
export WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=d;mshtml=d;winemenubuilder.exe=d"

# Wine runs 32-bit Windows programs in 32-bit Linux processes. A kernel without IA-32 emulation
# (built or booted with it off) starts none, so no prefix can be made and nothing run: exit code
# 3 tells the callers this from a broken installation.
if ! wine --version >/dev/null 2>&1; then
  loader=/usr/lib/wine/wine
  if [ -f "$loader" ] && { "$loader" --version >/dev/null 2>&1; [ $? -eq 126 ]; }; then
    echo "Wine cannot start here: this machine's kernel runs no 32-bit programs" \
         "(IA-32 emulation is off; the boot option ia32_emulation=1 turns it on)" >&2
    exit 3
  fi
  echo "Wine does not start (wine --version fails): scripts/install-deps.sh installs it" >&2
  exit 1
fi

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
