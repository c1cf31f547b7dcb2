#!/usr/bin/env bash
# Plays a song in mode 0 (silent, in real time) in an 80 x 25 tmux pane, captures the screen
# with its colours after the given time and renders it as a PNG: a screenshot of the program's
# real output.
# Usage: tools/screenshot.sh SONG OUT.png [SECONDS]   (default 20; needs tmux, python3-pil and
#        fonts-dejavu-core)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
program="${KELVORAN:-$here/../build/kelvoran}"
song="$(realpath "$1")"
out="$(realpath -m "$2")"
seconds="${3:-20}"
work="$(mktemp -d)"
socket="kelvoran-screenshot-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

printf '0,0,100\nspeech\n' > "$work/KELVORAN.CFG"
cp "$here/../build/INSTDATA.FMI" "$work/"
cp "$song" "$work/SONG.MID"
tmux -L "$socket" new-session -d -s shot -x 80 -y 25 \
  "cd '$work' && TERM=tmux-256color '$program' SONG.MID; sleep 600"
sleep "$seconds"
tmux -L "$socket" capture-pane -t shot -e -p -N > "$work/screen.ansi"
/usr/bin/python3 "$here/render_screen.py" "$work/screen.ansi" "$out"
echo "wrote $out"
