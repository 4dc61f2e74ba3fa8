#!/usr/bin/env bash
# Runs every fuzz target of build/fuzz at once, each for SECONDS (default 60), and prints what
# each did. Inputs: the seeds written by fuzz_seeds, the found inputs kept in
# tests/fuzz/corpus/<target> (regression cases, all run first) and the working corpus in
# build/fuzz/corpus/<target>, where new inputs go. A fault leaves its input in
# build/fuzz/found/ and fails the run; keep it in tests/fuzz/corpus/<target> once mended.
#   usage: scripts/fuzz.sh [SECONDS] [TARGET...]
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
fuzz=$top/build/fuzz
[ -x "$fuzz/fuzz_seeds" ] || { echo "build/fuzz is not built: make build-fuzz" >&2; exit 1; }
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in "$fuzz"/fuzz_*; do
    name=$(basename "$t")
    [ "$name" = fuzz_seeds ] || [ ! -x "$t" ] || [ -d "$t" ] || targets+=("$name")
  done
fi
rm -rf "$fuzz/seeds"
"$fuzz/fuzz_seeds" "$fuzz/seeds" "$top/examples" || exit 1
mkdir -p "$fuzz/found" "$fuzz/logs"
# A target the kernel cannot start (a 32-bit one where IA-32 emulation is off: the shell's exit
# code 126) is left out and named, not counted as a fault.
startable=()
for t in "${targets[@]}"; do
  "$fuzz/$t" -help=1 >/dev/null 2>&1
  if [ $? -eq 126 ]; then
    echo "$t: not run, this machine's kernel cannot start it (a 32-bit program)"
  else
    startable+=("$t")
  fi
done
targets=("${startable[@]}")
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$fuzz/corpus/$t" "$top/tests/fuzz/corpus/$t" "$fuzz/seeds/$t"
  # -rss_limit_mb and -timeout make a blow-up or a hang a fault; -max_len lets setups grow.
  "$fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$fuzz/found/$t-" \
      "$fuzz/corpus/$t" "$fuzz/seeds/$t" "$top/tests/fuzz/corpus/$t" \
      >"$fuzz/logs/$t.log" 2>&1 &
  pids+=($!)
done
rc=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$fuzz/logs/$t.log" | tail -n 1)
    echo "$t: ${runs:-?} runs in ${seconds} s, nothing found"
  else
    rc=1
    echo "$t: FAULT FOUND (build/fuzz/logs/$t.log, input in build/fuzz/found/)"
    grep -m 3 -E "ERROR|SUMMARY|runtime error" "$fuzz/logs/$t.log" | sed 's/^/  /'
  fi
done
exit $rc
