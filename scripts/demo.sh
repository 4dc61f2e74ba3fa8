#!/usr/bin/env bash
# The demonstration: builds examples/full with the authoring tool, runs its wizard under Wine on
# a virtual screen, walks it page by page as a user would (agrees to the licence, accepts the
# folder, starts the installation, finishes) and saves a screenshot of every page. Then it shows
# what was installed, walks the uninstaller's pages (which remove it again), and what a copy
# cut short does.
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$top/build/wineprefix} WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=d;mshtml=d;winemenubuilder.exe=d"
bash "$top/tests/wine/prefix.sh" || { echo "could not create the Wine prefix" >&2; exit 1; }
# The demo runs in a copy of the prefix whose programs share one Wine virtual desktop, so that
# windows are drawn with their caption and border as under a window manager.
demo_prefix=$top/build/demo-prefix
rm -rf "$demo_prefix" && cp -a "$WINEPREFIX" "$demo_prefix" || exit 1
export WINEPREFIX=$demo_prefix
shots=$top/build/demo
driver="$top/build/win/tools/windriver.exe"
drive_c=$WINEPREFIX/drive_c
demo=$drive_c/demo
rm -rf "$demo" "$shots" "$drive_c/Program Files/Full Example" && mkdir -p "$demo" "$shots"

display=""
for n in $(seq 150 199); do
  if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then display=$n; break; fi
done
Xvfb :$display -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=:$display
trap 'wineserver -k >/dev/null 2>&1; wineserver -w; kill $xvfb 2>/dev/null; rm -rf "$demo_prefix"' EXIT
for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$display ] && break; sleep 0.1; done
wineserver -p
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1

# The project is examples/full, with a background picture drawn here and a larger data file, so
# the progress page stays up long enough to be seen.
project=$shots/project
cp -r "$top/examples/full" "$project"
convert -size 320x160 gradient:'#FFD040-#C04000' -fill white -pointsize 28 -gravity center \
  -annotate 0 'Full Example' -type truecolor BMP3:"$project/logo.bmp" 2>/dev/null ||
  convert -size 320x160 gradient:'#FFD040-#C04000' -type truecolor BMP3:"$project/logo.bmp"
sed -i 's|^\[window\]$|[window]\nbackgrounds = [{ file = "logo.bmp", width = 1024, height = 768 }]\npicture_x = "right"\npicture_y = "bottom"|' \
  "$project/setup.toml"
# The language page first: it lists the data sets' languages.
sed -i 's|^pages = \["welcome"|pages = ["language", "welcome"|' "$project/setup.toml"
python3 "$top/bench/make_payload.py" big "$project/files/common/large" 48
echo "building examples/full/setup.toml (with a background picture and a 48 MiB data file) ..."
"$top/build/bin/mksetup" --quiet "$project/setup.toml" -o "$demo/setup.exe" || exit 1
ls -l "$demo" | awk 'NR > 1 { printf "  %-12s %9d bytes\n", $9, $5 }'

drive() { wine "$driver" "$@" 2>/dev/null | tr -d '\r'; }
window=VandelClass  # the class of the program whose pages are shot
title() { drive text $window 1046; }
n=0
shot() {
  n=$((n + 1))
  local file
  file=$(printf '%s/%02d-%s.png' "$shots" "$n" "$1")
  sleep 0.7
  import -window root "$file"
  echo "  page $n: $(title)  ->  $file"
}

# The folder exists beforehand, so the directory page goes on without asking to create it.
mkdir -p "$drive_c/Program Files/Full Example"
echo "walking the wizard ..."
wine 'C:\demo\setup.exe' >/dev/null 2>&1 &
setup=$!
drive wait VandelClass 30000 >/dev/null || { echo "the wizard did not appear" >&2; exit 1; }
sleep 2
shot language;     drive press VandelClass "Next >" >/dev/null
shot welcome;      drive press VandelClass "Next >" >/dev/null
shot licence;      drive check VandelClass 1002 >/dev/null; drive press VandelClass "Next >" >/dev/null
shot directory;    drive press VandelClass "Next >" >/dev/null
shot confirmation; drive press VandelClass "Start" >/dev/null
sleep 0.5
shot progress
drive waittext VandelClass 1000 Completing 30000 >/dev/null
shot end;          drive press VandelClass "Exit" >/dev/null
for _ in $(seq 150); do kill -0 $setup 2>/dev/null || break; sleep 0.2; done
kill -0 $setup 2>/dev/null && { echo "  the wizard did not end; stopping it" >&2; kill $setup; }
wait $setup; code=$?
echo "  the setup ended with exit code $code"
echo "installed:"
(cd "$drive_c/Program Files/Full Example" 2>/dev/null && find . -type f | sed 's|^\./||; s|/|\\|g; s|^|  C:\\Program Files\\Full Example\\|')

echo "the entry in the list of installed programs:"
wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Full Example' 2>/dev/null |
  tr -d '\r' | sed -n 's/^    /  /p'

# The uninstaller of the installation, through its wizard: it asks, removes, shows the result.
echo "walking the uninstaller ..."
wine 'C:\Program Files\Full Example\uninstall.exe' >/dev/null 2>&1 &
uninstaller=$!
window=UninstallFrame
if drive wait $window 30000 >/dev/null; then
  sleep 1
  shot uninstall-ask;    drive press $window 1 >/dev/null
  for _ in $(seq 100); do case "$(title)" in *omplete*) break ;; esac; sleep 0.2; done
  shot uninstall-result; drive press $window 1 >/dev/null
else
  echo "  the uninstaller did not appear" >&2
fi
wait $uninstaller; echo "  the uninstaller ended with exit code $?"
for _ in $(seq 50); do [ -e "$drive_c/Program Files/Full Example" ] || break; sleep 0.2; done
[ -e "$drive_c/Program Files/Full Example" ] && echo "  left: $(cd "$drive_c/Program Files/Full Example" && find . | wc -l) entries" ||
  echo "  C:\Program Files\Full Example is gone"

echo "a copy cut short by 16 bytes (an interrupted download) ..."
head -c -16 "$demo/setup.exe" > "$demo/cut.exe"
wine 'C:\demo\cut.exe' >/dev/null 2>&1 &
cut=$!
drive msgbox 20000 | sed -n 's/^Static [0-9-]* \(..*\)/  message: \1/p'
wait $cut; echo "  exit code $? (255 is -1: the archive is incomplete)"
echo "stub: $(stat -c %s "$top/build/bin/stub.exe") bytes; uninstaller: $(stat -c %s "$top/build/bin/uninstall.exe") bytes; screenshots in $shots"
