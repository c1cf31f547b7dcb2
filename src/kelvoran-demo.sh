#!/bin/sh
# kelvoran-demo: plays the installed demo songs, or renders them to wave files with their
# lyrics spoken. Each run of kelvoran gets a private working directory with its own
# KELVORAN.CFG, so the demo sounds the same whatever the user has configured and writes
# nothing into the current directory but the renders asked for.
set -u

usage() {
  cat <<'TEXT'
usage: kelvoran-demo [--merge] [--render DIR] [--] [SONG ...]

Plays the demo songs installed with kelvoran (or the SONGs named: files, or names of
installed songs) through the FM synthesizer, one after another; Escape goes on to the next
song, Ctrl-C stops. With --render DIR, renders each song instead into DIR/NAME.WAV
(22050 Hz, 8 bits, mono), its lyrics spoken at the pitch of MIDI channel 1. With --merge,
songs of format 1 or 2 are played merged into one track.
TEXT
}

here=$(dirname "$(readlink -f "$0")")
share="$here/../share/kelvoran"
kelvoran="$here/kelvoran"
[ -x "$kelvoran" ] || kelvoran=kelvoran

render=""
merge=""
while [ $# -gt 0 ]; do
  case "$1" in
    -m | --merge)
      merge="--merge"
      shift
      ;;
    --render)
      [ $# -ge 2 ] || { usage >&2; exit 2; }
      render="$2"
      shift 2
      ;;
    --render=*)
      render="${1#--render=}"
      shift
      ;;
    -h | --help)
      usage
      exit 0
      ;;
    --)
      shift
      break
      ;;
    -*)
      usage >&2
      exit 2
      ;;
    *) break ;;
  esac
done
if [ -n "$render" ] && [ ! -d "$render" ]; then
  echo "kelvoran-demo: $render is not a directory" >&2
  exit 1
fi
# kelvoran runs in its own directory, so the renders are named absolutely.
[ -z "$render" ] || renderPath=$(readlink -f "$render")
if [ $# -eq 0 ]; then
  for song in TWINKLE.KAR ROWBOAT.KAR MARYLAMB.KAR; do
    [ -f "$share/songs/$song" ] && set -- "$@" "$share/songs/$song"
  done
  if [ $# -eq 0 ]; then
    echo "kelvoran-demo: no demo songs in $share/songs" >&2
    exit 1
  fi
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvoran-demo.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
# Ctrl-C reaches kelvoran too, which ends its song; the demo then stops instead of going on.
interrupted=0
trap 'interrupted=1' INT TERM HUP

# The absolute path of a song: a file as given, else an installed song of that name, in any
# letter case, with or without ".KAR".
locate() {
  upper=$(printf '%s' "$1" | tr '[:lower:]' '[:upper:]')
  for candidate in "$1" "$share/songs/$1" "$share/songs/$upper" "$share/songs/$upper.KAR"; do
    if [ -f "$candidate" ]; then
      readlink -f "$candidate"
      return 0
    fi
  done
  echo "kelvoran-demo: no song $1" >&2
  return 1
}

status=0
for name in "$@"; do
  song=$(locate "$name") || { status=1; continue; }
  run="$work/run"
  rm -rf "$run" && mkdir "$run" || exit 1
  if [ -n "$render" ]; then
    printf '4,1,100\n%s\n' "$share/speech" >"$run/KELVORAN.CFG"
    base=$(basename "$song")
    # kelvoran writes the render in place of DIR/NAME.WAV only once it is complete, and says
    # nothing of it here: the demo names the file below.
    (cd "$run" && "$kelvoran" $merge -o "$renderPath/${base%.*}.WAV" -- "$song" 1 >/dev/null)
    result=$?
    if [ $interrupted -ne 0 ]; then
      echo "kelvoran-demo: interrupted; $name was not rendered" >&2
      exit 130
    fi
    out="$render/${base%.*}.WAV"
    if [ $result -eq 0 ] && [ -f "$out" ]; then
      echo "kelvoran-demo: $out"
    else
      echo "kelvoran-demo: rendering $name failed" >&2
      status=1
    fi
  else
    printf '1,0,100\n%s\n' "$share/speech" >"$run/KELVORAN.CFG"
    (cd "$run" && "$kelvoran" $merge -- "$song") || status=1
  fi
  [ $interrupted -eq 0 ] || exit 130
done
exit $status
