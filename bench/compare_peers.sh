#!/usr/bin/env bash
# Renders the same real multi-track songs to 22050 Hz mono wave files with Kelvoran (wave-file
# mode, after kelvoran-convert) and with the software synthesizers Debian ships, side by side in
# one run, and prints for each song the median whole-process wall time of RUNS runs of every
# program and the ratio peer / Kelvoran (above 1: Kelvoran is faster):
#   TiMidity++  timidity -Ow -s 22050 --output-mono          (its own patches)
#   FluidSynth  fluidsynth -ni -F OUT -r 22050               (fluid-soundfont-gm)
#   WildMIDI    wildmidi -o OUT                              (freepats, 44.1 kHz)
#               wildmidi -r 22050 -o OUT                     (the same at 22.05 kHz)
# It also prints Kelvoran's start-up: the whole run of a song without a note, which bounds the
# time from the exec to the first rendered sample (median of RUNS runs).
# The songs, from Debian packages: a 32-second piano lesson (pianobooster, unpacked here only),
# a 3-minute game tune (openttd-openmsx) and a 10-minute one (planetblupi-music-midi).
# The peers and the songs are installed here, not by setup.sh.
# Usage: bench/compare_peers.sh [RUNS]   (default 5)
#   KELVORAN=PATH         another kelvoran binary to measure (default build/kelvoran)
#   KELVORAN_BEFORE=PATH  also measure this binary, shown as the peer "before"
#   KELVORAN_OPTIONS="--clear-speech ..."  options of the measured Kelvoran (not of "before");
#                         then the demo karaoke songs (data/*.KAR) are rendered too, with their
#                         lyrics spoken on channel 1, and the benchmark's karaoke lines
#                         (bench/karaoke_lines.txt) likewise (speech tree KELVORAN_SPEECH, default
#                         build/speech), by Kelvoran with the options and "before" (default: the
#                         same binary) without them, in turns, and the ratio with / without is
#                         printed
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$here/../build"
program="$(realpath "${KELVORAN:-$build/kelvoran}")"
before="${KELVORAN_BEFORE:+$(realpath "$KELVORAN_BEFORE")}"
runs="${1:-5}"
read -r -a options <<<"${KELVORAN_OPTIONS:-}"
speech_tree="$(realpath "${KELVORAN_SPEECH:-$build/speech}")"
python=/usr/bin/python3  # Debian's, which has python3-mido
soundfont=/usr/share/sounds/sf2/FluidR3_GM.sf2

peers=(timidity fluidsynth fluid-soundfont-gm wildmidi freepats openttd-openmsx
  planetblupi-music-midi python3-mido)
missing=()
for package in "${peers[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if ((${#missing[@]} > 0)); then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  echo "Installing: ${missing[*]}" >&2
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi
[ -x "$program" ] || { echo "build Kelvoran first: $program" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf '4,0,100\nspeech\n' >"$work/KELVORAN.CFG"
cp "$build/INSTDATA.FMI" "$work/"
(cd "$work" && apt-get download -qq pianobooster 2>/dev/null && dpkg -x pianobooster_*.deb pianobooster)

songs=(
  "$work/pianobooster/usr/share/doc/pianobooster/courses/BeginnerCourse/02-ChordOfCMajor.mid"
  /usr/share/games/openttd/baseset/openmsx/keep_on_rolling.mid
  /usr/share/planetblupi/music/music004.mid
)

# The median wall times in seconds of RUNS runs each of one or more commands, separated by "--",
# run in the work directory (or in $run_dir); several commands run in turns, so that a change in
# the machine's load meets them alike.
median_time() {
  "$python" - "$runs" "${run_dir:-$work}" "$@" <<'PY'
import statistics, subprocess, sys, time
runs, work, rest = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
commands = [[]]
for word in rest:
    if word == "--":
        commands.append([])
    else:
        commands[-1].append(word)
times = [[] for _ in commands]
for _ in range(runs):
    for command, kept in zip(commands, times):
        start = time.perf_counter()
        subprocess.run(command, cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        kept.append(time.perf_counter() - start)
print(" ".join(f"{statistics.median(t):.4f}" for t in times))
PY
}

# Kelvoran's start-up: the median whole run, in milliseconds, of a song without a note (start-up,
# the loader, opening the MIDI file, an empty OUT.WAV finished): more than the time from the
# exec to the first rendered sample, which it bounds.
startup_time() {
  "$python" "$here/make_timed_song.py" "$work/EMPTY.MID" 0 >/dev/null
  "$python" -c "import sys; print(f'{float(sys.argv[1]) * 1000:.1f}')" "$(median_time "$1" EMPTY.MID)"
}

printf '%-26s %7s | %9s %8s' song length kelvoran start-up
[ -n "$before" ] && printf ' | %9s %6s %8s' before ratio start-up
printf ' | %9s %6s | %9s %6s | %9s %6s | %9s %6s\n' timidity ratio fluidsynth ratio wildmidi ratio wm-22k ratio
for source in "${songs[@]}"; do
  name="$(basename "$source" .mid)"
  "$build/kelvoran-convert" "$source" "$work/$name.MID"
  length="$("$python" -c "import mido, sys; print(mido.MidiFile(sys.argv[1]).length)" "$source")"
  kelvoran="$(median_time "$program" "${options[@]}" "$name.MID")"
  startup="$(startup_time "$program")"
  line="$(printf '%-26s %6.0fs | %8.3fs %6.1fms' "$name" "$length" "$kelvoran" "$startup")"
  if [ -n "$before" ]; then
    old="$(median_time "$before" "$name.MID")"
    old_startup="$(startup_time "$before")"
    line+="$(printf ' | %8.3fs %6.2f %6.1fms' "$old" "$("$python" -c "print($old / $kelvoran)")" "$old_startup")"
  fi
  for peer in timidity fluidsynth wildmidi wildmidi22; do
    case "$peer" in
      timidity) t="$(median_time timidity -Ow -s 22050 --output-mono -o timidity.wav "$source")" ;;
      fluidsynth) t="$(median_time fluidsynth -ni -q -F fluidsynth.wav -r 22050 "$soundfont" "$source")" ;;
      wildmidi) t="$(median_time wildmidi -o wildmidi.wav "$source")" ;;
      wildmidi22) t="$(median_time wildmidi -r 22050 -o wildmidi.wav "$source")" ;;
    esac
    line+="$(printf ' | %8.3fs %6.2f' "$t" "$("$python" -c "print($t / $kelvoran)")")"
  done
  echo "$line"
done
echo "median of $runs runs each, whole process; ratio: that program's time / Kelvoran's"

((${#options[@]} > 0)) || exit 0
# The karaoke songs with spoken lyrics: the options' cost where they act.
[ -d "$speech_tree/DICT" ] || { echo "no speech tree at $speech_tree (./setup.sh makes it)" >&2; exit 1; }
run_dir="$work/karaoke"
mkdir "$run_dir"
printf '4,1,100\n%s\n' "$speech_tree" >"$run_dir/KELVORAN.CFG"
cp "$build/INSTDATA.FMI" "$here/../data/"*.KAR "$run_dir/"
"$python" "$here/../tools/compose_karaoke.py" --out "$run_dir" "$here/karaoke_lines.txt" >/dev/null
without="${before:-$program}"
printf '\n%-26s %7s | %9s %9s %6s\n' "karaoke, speech on 1" length with without ratio
for song in "$run_dir"/*.KAR; do
  name="$(basename "$song")"
  length="$("$python" -c "import mido, sys; print(mido.MidiFile(sys.argv[1]).length)" "$song")"
  read -r with_options plain < <(median_time "$program" "${options[@]}" -o with.wav \
    "$name" 1 -- "$without" -o without.wav "$name" 1)
  printf '%-26s %6.0fs | %8.3fs %8.3fs %6.2f\n' "$name" "$length" "$with_options" "$plain" \
    "$("$python" -c "print($with_options / $plain)")"
done
echo "ratio: the time with ${options[*]} / without"
