#!/usr/bin/env bash
# Renders the same format-0 songs to 22050 Hz mono wave files with Kelvoran (output 4),
# TiMidity++ and FluidSynth (Debian's FluidR3_GM soundfont), in the same run, and prints:
#   - each program's whole-process wall time (the best of RUNS runs) and the peers' times as
#     ratios to Kelvoran's (above 1: Kelvoran is faster);
#   - Kelvoran's render alone: from opening the MIDI file (the loader's last step) to
#     OUT.WAV appearing (renamed into place from the render's scratch file, or created),
#     timed by strace on those system calls, as a multiple of real time (the song's length
#     from its first note).
# Usage: bench/render_bench.sh [RUNS]   (default 3; set KELVORAN to use another binary)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
program="${KELVORAN:-$here/../build/kelvoran}"
runs="${1:-3}"
soundfont=/usr/share/sounds/sf2/FluidR3_GM.sf2
for tool in timidity fluidsynth strace soxi python3; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x "$program" ] || { echo "build Kelvoran first: $program" >&2; exit 1; }
[ -f "$soundfont" ] || { echo "missing: $soundfont (fluid-soundfont-gm)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf '4,0,100\nspeech\n' > "$work/KELVORAN.CFG"
if [ -f "$here/../build/INSTDATA.FMI" ]; then cp "$here/../build/INSTDATA.FMI" "$work/"; fi
python3 "$here/make_render_songs.py" "$work" > "$work/songs.txt"

# The best wall time in seconds of RUNS runs of the command, run in the work directory.
best_time() {
  python3 - "$runs" "$work" "$@" <<'PY'
import subprocess, sys, time
runs, work, command = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
best = None
for _ in range(runs):
    start = time.perf_counter()
    subprocess.run(command, cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    elapsed = time.perf_counter() - start
    best = elapsed if best is None else min(best, elapsed)
print(f"{best:.4f}")
PY
}

# Kelvoran's render time of one song: the best of RUNS traced runs.
render_time() {
  local best="" t
  for _ in $(seq "$runs"); do
    (cd "$work" && strace -f --seccomp-bpf -e trace=openat,rename,renameat,renameat2 -ttt -o trace.txt \
      "$program" "$1" </dev/null >/dev/null 2>&1)
    t="$(python3 - "$work/trace.txt" "$1" <<'PY'
import sys
opened = {}
for line in open(sys.argv[1]):
    for name in (sys.argv[2], "OUT.WAV"):
        if f'{name}"' in line and name not in opened:
            opened[name] = float(line.split()[1])
print(f"{opened['OUT.WAV'] - opened[sys.argv[2]]:.4f}")
PY
)"
    if [ -z "$best" ] || python3 -c "import sys; sys.exit(not float(sys.argv[1]) < float(sys.argv[2]))" "$t" "$best"; then
      best="$t"
    fi
  done
  echo "$best"
}

printf '%-11s %7s %8s | %9s %9s %9s | %9s %7s | %9s %7s\n' \
  song length wave kelvoran render x-real timidity ratio fluidsynth ratio
while read -r song length; do
  kelvoran="$(best_time "$program" "$song")"
  wave="$(soxi -D "$work/OUT.WAV")"
  render="$(render_time "$song")"
  timidity="$(best_time timidity -Ow -s 22050 --output-mono -o timidity.wav "$song")"
  fluid="$(best_time fluidsynth -ni -q -F fluidsynth.wav -r 22050 "$soundfont" "$song")"
  python3 - "$song" "$length" "$wave" "$kelvoran" "$render" "$timidity" "$fluid" <<'PY'
import sys
song = sys.argv[1]
length, wave, kelvoran, render, timidity, fluid = map(float, sys.argv[2:])
print(f"{song:<11} {length:6.1f}s {wave:7.2f}s | {kelvoran:8.3f}s {render:8.4f}s {length / render:8.0f}x"
      f" | {timidity:8.3f}s {timidity / kelvoran:7.2f} | {fluid:8.3f}s {fluid / kelvoran:7.2f}")
PY
done < "$work/songs.txt"
echo "length: from the first note; wave: OUT.WAV as soxi reads it; ratio: peer time / Kelvoran's"
