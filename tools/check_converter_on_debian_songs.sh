#!/usr/bin/env bash
# Converts every MIDI file that Debian's pianobooster package ships (format 1) with
# kelvoran-convert and plays each result to its end (output mode 5: read through, no waits).
# The package is only unpacked into a temporary directory, never installed.
# Usage: tools/check_converter_on_debian_songs.sh [BUILD_DIR]
set -euo pipefail
build="$(cd "${1:-$(dirname "$0")/../build}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
apt-get download -qq pianobooster
dpkg -x pianobooster_*.deb unpacked
find unpacked -name '*.mid.gz' -exec gunzip -k {} \;
printf '5,0,100\nspeech\n' > KELVORAN.CFG
cp "$build/INSTDATA.FMI" .
played=0
failed=0
while IFS= read -r song; do
  if "$build/kelvoran-convert" "$song" song.mid && out="$("$build/kelvoran" song.mid </dev/null 2>&1)" &&
     [ -z "$out" ]; then
    played=$((played + 1))
  else
    failed=$((failed + 1))
    echo "failed: $song" >&2
  fi
done < <(find unpacked -name '*.mid' | sort)
echo "converted and played to the end: $played, failed: $failed"
[ "$failed" -eq 0 ]
