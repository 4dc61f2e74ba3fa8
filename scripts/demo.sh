#!/usr/bin/env bash
# Builds the demonstration setup and runs it under Wine, telling what happened.
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=$top/build/wineprefix WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=d;mshtml=d"
bash "$top/tests/wine/prefix.sh" || { echo "could not create the Wine prefix" >&2; exit 1; }
trap 'wineserver -k >/dev/null 2>&1' EXIT

demo="$WINEPREFIX/drive_c/demo"
rm -rf "$demo" && mkdir -p "$demo"
"$top/build/host/examples/make_demo" "$top/build/bin/stub.exe" "$top/build/win/tools/recorder.dll" \
  "$demo/setup.exe" || exit 1

echo
echo "running C:\\demo\\setup.exe (a silent setup) under Wine ..."
export RECORDER_LOG='C:\demo\module.log'
wine 'C:\demo\setup.exe'; code=$?
echo "  exit code $code"
if [ -f "$demo/module.log" ]; then
  echo "  its extension module was offered:"
  sed 's/^/    /' "$demo/module.log"
fi

echo
echo "running a copy cut short by 16 bytes (an interrupted download), silently ..."
head -c -16 "$demo/setup.exe" > "$demo/cut.exe"
wine 'C:\demo\cut.exe'; code=$?
echo "  exit code $code (255 is -1: the archive is incomplete)"
echo
echo "stub: $(stat -c %s "$top/build/bin/stub.exe") bytes ($(file -b "$top/build/bin/stub.exe" | cut -d, -f1-2))"
