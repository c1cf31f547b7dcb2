#!/usr/bin/env bash
# The shared libraries a render has mapped mid-run, as /proc/PID/maps shows them (not ldd,
# which lists what could be loaded): the program renders a song it reads from a FIFO, which
# is held open half-written while the maps are read. Prints the number of libraries, how many
# of them are SDL's, and with -v their names.
# Usage: bench/render_maps.sh [-v] [MODE]   (MODE: -M value, default wave; KELVORAN picks the
# binary, default build/kelvoran)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
program="$(realpath "${KELVORAN:-$here/../build/kelvoran}")"
verbose=0
[ "${1:-}" = -v ] && { verbose=1; shift; }
mode="${1:-wave}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf '4,0,100\nspeech\n' > "$work/KELVORAN.CFG"
cp "$here/../build/INSTDATA.FMI" "$work/" 2>/dev/null || true
mkfifo "$work/song.mid"
(cd "$work" && exec "$program" -M "$mode" -o out.wav song.mid </dev/null >/dev/null 2>&1) &
pid=$!
# The header and a note, then the FIFO stays open while the maps are read.
exec 3>"$work/song.mid"
printf 'MThd\0\0\0\6\0\0\0\1\0\140MTrk\0\0\0\20\0\220\74\100' >&3
sleep 1
maps="$(grep -o '/[^ ]*\.so[^ ]*$' "/proc/$pid/maps" | sort -u)"
printf '\140\200\74\0\0\377\57\0' >&3
exec 3>&-
wait "$pid" || true
echo "libraries mapped: $(printf '%s\n' "$maps" | grep -c .)"
echo "SDL libraries:    $(printf '%s\n' "$maps" | grep -ci sdl || true)"
[ "$verbose" = 1 ] && printf '%s\n' "$maps"
exit 0
