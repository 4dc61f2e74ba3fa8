#!/usr/bin/env bash
# Runs a Windows program under the build tree's Wine prefix (created on first use).
top=$(cd "$(dirname "$0")/../.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$top/build/wineprefix}
export WINEARCH=win32 WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree=d;mshtml=d;winemenubuilder.exe=d"}
bash "$top/tests/wine/prefix.sh" >/dev/null || exit 125
exec wine "$@"
