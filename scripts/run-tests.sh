#!/usr/bin/env bash
# Runs every test: the host tree's and the Windows tree's, under one Wine server and one Xvfb
# display, and leaves neither running afterwards.
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=$top/build/wineprefix WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=d;mshtml=d;winemenubuilder.exe=d"

# The includes first: they point down the order of layers (docs/architecture.md).
bash "$top/scripts/check-layers.sh" || layers_rc=1

bash "$top/tests/wine/prefix.sh"
case $? in
  0) ;;
  3) no_wine=1 ;;
  *) echo "could not create the Wine prefix" >&2; exit 1 ;;
esac

# A machine whose kernel runs no 32-bit programs runs no Windows program under Wine and no
# 32-bit fuzz target: what needs neither still runs, and the end says what did not.
if [ -n "${no_wine:-}" ]; then
  rc=${layers_rc:-0}
  (cd "$top/build/host" && ctest --output-on-failure -E '^e2e_tests$') || rc=1
  bash "$top/scripts/fuzz.sh" "${FUZZ_TEST_SECONDS:-5}" || rc=1
  cat >&2 <<'NOTE'

NOT RUN on this machine, whose kernel starts no 32-bit programs: the Windows tree's tests
(build/win), the end-to-end tests (build/host e2e_tests) and the 32-bit fuzz targets. They run
wherever IA-32 emulation is on (the kernel's default, or the boot option ia32_emulation=1).
NOTE
  exit $rc
fi

display=""
for n in $(seq 90 140); do
  if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then display=$n; break; fi
done
Xvfb :$display -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=:$display
cleanup() {
  wineserver -k >/dev/null 2>&1
  wineserver -w >/dev/null 2>&1
  kill $xvfb_pid >/dev/null 2>&1
  wait $xvfb_pid 2>/dev/null
}
trap cleanup EXIT
for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$display ] && break; sleep 0.1; done
wineserver -p
# Start Wine's background services now, with no inherited output: services started by the first
# test would hold that test's output pipe open and CTest would wait for them until the end.
wine cmd /c exit </dev/null >/dev/null 2>&1

rc=${layers_rc:-0}
# The Windows tests share one prefix and its registry (RunOnce, Fonts, SharedDLLs ...): run them
# one after another. On the host, the writer's tests touch no prefix and run beside the
# end-to-end tests.
(cd "$top/build/win" && ctest --output-on-failure -j 1) || rc=1
(cd "$top/build/host" && ctest --output-on-failure -j 2) || rc=1
# The fuzz targets, a few seconds each on their corpus: they keep building, and the inputs that
# once found a fault (tests/fuzz/corpus) keep passing.
bash "$top/scripts/fuzz.sh" "${FUZZ_TEST_SECONDS:-5}" || rc=1
exit $rc
