#!/usr/bin/env bash
# The main thread's longest silence at go-live while another thread's library load is held: the
# explorer replays set-up screen -> 开始直播 -> the live button -> chat -> back against the demo's
# peers (scripts/explore), the first load of the camera's library libv4l2 (ZV_HOLD_LOAD_OF names
# another; every library the program loads lazily loads before its first screen, so a held one
# holds the launch) held 4 s inside the loader by the audit module, and the preload that notes the
# main thread's stretches between its loop's waits. Prints per run the hold, the longest stretch
# while it lasted (and up to a second after), the longest of the whole run, and the thread starts
# and loads the main thread made itself.
#   tests/app/preload/go_live_silence.sh [build tree, default build/rel] [runs, default 3]
# The tree needs zvlive, zvsim, zv_hold_load_audit and zv_main_thread_silence built (tests on). A
# sanitizer build takes the preload before its runtime.
set -euo pipefail
top=$(cd "$(dirname "$0")/../../.." && pwd)
tree=$(cd "${1:-$top/build/rel}" && pwd)
runs=${2:-3}
# The two modules may come from another tree (ZV_MODULES_TREE) than the programs.
modules=${ZV_MODULES_TREE:-$tree}
audit=$modules/tests/platform/held_load/libzv_hold_load_audit.so
silence=$modules/tests/app/libzv_main_thread_silence.so
for f in "$tree/app/zvlive" "$tree/sim/zvsim/zvsim" "$audit" "$silence"; do
  [[ -e $f ]] || { echo "go_live_silence: $f is not built" >&2; exit 2; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/zv_go_live_silence.XXXXXX")
path=$work/go-live.path
printf '#camera\tlandscape\nzvSetViewController\tButton[liveStartBtn]#1\t\nzvLandscapeRecordViewController\tButton[btnLive]#1\t\nzvLandscapeRecordViewController\twait for chat\t\nzvLandscapeRecordViewController\tback\t\n' >"$path"
status=0
for run in $(seq 1 "$runs"); do
  dir=$work/run$run
  mkdir -p "$dir"
  set +e
  env ZV_DEMO_BUILD_DIR="$tree" LD_AUDIT="$audit" ZV_HOLD_LOAD_OF="${ZV_HOLD_LOAD_OF:-libv4l2}" \
    ZV_HOLD_LOAD_MS=4000 ZV_HOLD_LOAD_MARK="$dir/held.mark" ZV_HOLD_LOAD_SAY="$dir/held.log" \
    LD_PRELOAD="$silence" ZV_SILENCE_LOG="$dir/silence.log" \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
    "$top/scripts/explore" --replay "$path" >"$dir/explore.out" 2>&1
  explored=$?
  set -e
  grep -E '^explore: (replayed|REPLAY|FINDING)' "$dir/explore.out" | sed "s/^/run $run: /" || true
  python3 - "$dir" "$run" "$explored" <<'PY' || status=1
import re, sys
d, run, explored = sys.argv[1], sys.argv[2], int(sys.argv[3])
held = []
try:
    for l in open(d + "/held.log"):
        m = re.search(r"held load of (.*): from (\d+) to (\d+) ms", l)
        if m: held.append((m.group(1), int(m.group(2)), int(m.group(3))))
except FileNotFoundError:
    pass
waits, stretches, own = {}, [], []
try:
    lines = open(d + "/silence.log").read().splitlines()
except FileNotFoundError:
    lines = []
for l in lines:
    if m := re.match(r"waits (\S+) (\d+)", l): waits[m.group(1)] = int(m.group(2))
    elif m := re.match(r"stretch (\S+) (\d+) ms ending (\d+)", l): stretches.append((m.group(1), int(m.group(2)), int(m.group(3))))
    else: own.append(l)
if not waits:
    print(f"run {run}: no main-loop waits noted (explorer status {explored})"); sys.exit(1)
loop = max(waits, key=waits.get)
mine = [(ms, end) for c, ms, end in stretches if c == loop]
longest = max(mine, default=(0, 0))
print(f"run {run}: explorer status {explored}; main loop waits {waits[loop]}+; longest stretch of the run {longest[0]} ms")
ok = explored == 0
if not held:
    print(f"run {run}: no load was held"); ok = False
for name, a, b in held:
    during = [ms for ms, end in mine if end > a and end - ms < b + 1000]
    worst = max(during, default=0)
    print(f"run {run}: held {name.split('/')[-1]} {b - a} ms; the main thread's longest stretch meanwhile {worst} ms"
          + ("" if worst < 250 else "  <- 250 ms or more"))
    ok = ok and worst < 250
for l in own:
    print(f"run {run}: {l}")
sys.exit(0 if ok else 1)
PY
done
echo "go_live_silence: logs in $work"
exit "$status"
