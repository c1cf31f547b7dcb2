#!/usr/bin/env bash
# Plays songs of known length in mode 0 (silent, in real time) and prints the wall-clock error
# and the CPU time, each as a ratio to the song's length. The peer is the song itself: a
# perfect player ends exactly on time and uses no CPU. Start-up is measured on an empty song
# and shown apart, so the playback figures are the whole run minus start-up
# (bench/startup_bench.py times start-up itself to the first note).
# Usage: bench/timing_bench.sh [SECONDS ...]   (default: 10)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
program="${KELVORAN:-$here/../build/kelvoran}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf '0,0,100\nspeech\n' > "$work/KELVORAN.CFG"
if [ -f "$here/../build/INSTDATA.FMI" ]; then cp "$here/../build/INSTDATA.FMI" "$work/"; fi

# Prints "wall user+system" of one run.
measure() {
  local start end cpu
  start="$(date +%s.%N)"
  cpu="$( { cd "$work" && /usr/bin/time -f '%U %S' "$program" "$1" </dev/null >/dev/null; } 2>&1 | tail -1)"
  end="$(date +%s.%N)"
  python3 -c "import sys; a=sys.argv; print(float(a[2]) - float(a[1]), float(a[3]) + float(a[4]))" \
    "$start" "$end" $cpu
}

python3 "$here/make_timed_song.py" "$work/empty.mid" 0 >/dev/null
read -r startup_wall startup_cpu <<<"$(measure empty.mid)"
printf 'start-up: %.3f s wall, %.3f s CPU\n' "$startup_wall" "$startup_cpu"
printf '%8s %10s %12s %10s %12s %10s\n' seconds whole-run playback error-ratio playback-cpu cpu-ratio
for seconds in "${@:-10}"; do
  length="$(python3 "$here/make_timed_song.py" "$work/song.mid" "$seconds")"
  read -r wall cpu <<<"$(measure song.mid)"
  python3 - "$length" "$wall" "$cpu" "$startup_wall" "$startup_cpu" <<'PY'
import sys
length, wall, cpu, startup_wall, startup_cpu = map(float, sys.argv[1:6])
play, play_cpu = wall - startup_wall, max(cpu - startup_cpu, 0.0)
print(f"{length:8.2f} {wall:10.3f} {play:12.3f} {(play - length) / length:+10.4f} "
      f"{play_cpu:12.3f} {play_cpu / length:10.4f}")
PY
done
