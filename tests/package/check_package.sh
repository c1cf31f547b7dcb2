#!/usr/bin/env bash
# Checks the Debian package as a user gets it:
#   tests/package/check_package.sh DEB [REFERENCE-KELVORAN]
# lintian reports no error; the package names its maintainer and its libraries; unpacked into
# a scratch prefix (no root install), the program plays a demo song by its bare name from an
# empty directory through the installed configuration (FM), and kelvoran-demo renders a demo
# song with spoken lyrics byte for byte as the REFERENCE program (the development build) does.
set -euo pipefail

deb="$1"
reference="${2:+$(readlink -f "$2")}"
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kelvoran-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

echo "lintian $deb"
# Errors fail the check (--fail-on error); warnings and the rest are shown.
if ! lintian --fail-on error --display-info --pedantic "$deb" >"$scratch/lintian.txt" 2>&1; then
  fail "lintian reports errors"
fi
grep -v "running with root privileges" "$scratch/lintian.txt" || true

field() { dpkg-deb --field "$deb" "$1"; }
[[ "$(field Maintainer)" == *"<"*@*">" ]] || fail "no maintainer address: $(field Maintainer)"
[[ "$(field Depends)" == *libsdl2* && "$(field Depends)" == *libadplug* ]] ||
  fail "the libraries are missing from Depends: $(field Depends)"
changelog_version=$(dpkg-deb --fsys-tarfile "$deb" |
  tar -xO ./usr/share/doc/kelvoran/changelog.Debian.gz | gzip -dc | sed -n '1s/.*(\(.*)\).*/\1/p')
[ "$changelog_version" = "$(field Version))" ] ||
  fail "the changelog's version ${changelog_version%)} is not the package's $(field Version)"

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
for program in kelvoran kelvoran-convert; do
  file -b "$root/usr/bin/$program" | grep -q ", stripped" || fail "$program is not stripped"
done

work="$scratch/work"
mkdir "$work"
run() {
  (cd "$work" && HOME="$work" XDG_CONFIG_HOME="$work/.config" timeout 300 "$@" </dev/null \
    >"$scratch/out.txt" 2>"$scratch/err.txt")
}

# The installed configuration plays through the FM synthesizer: into a file here, as a
# machine without a sound device would play it silently.
echo "kelvoran TWINKLE.KAR, from an empty directory"
if run env KELVORAN_AUDIO_FILE="$scratch/fm.wav" "$root/usr/bin/kelvoran" TWINKLE.KAR; then
  # Thirty seconds of 44100 Hz 16-bit stereo, and not silence.
  python3 - "$scratch/fm.wav" <<'PY' || fail "the FM rendering is not the song"
import array, sys, wave
with wave.open(sys.argv[1]) as w:
    assert (w.getframerate(), w.getnchannels(), w.getsampwidth()) == (44100, 2, 2)
    seconds = w.getnframes() / 44100
    samples = array.array("h", w.readframes(w.getnframes()))
loud = sum(1 for s in samples if abs(s) > 1000) / len(samples)
print(f"  {seconds:.1f} s of FM sound, {loud:.0%} of the samples above 1000")
assert 20 < seconds < 60 and loud > 0.1
PY
else
  fail "the installed kelvoran did not play TWINKLE.KAR: $(cat "$scratch/err.txt")"
fi
[ -z "$(ls -A "$work")" ] || fail "files were left in the working directory: $(ls -A "$work")"

echo "kelvoran-demo --render"
mkdir "$scratch/renders"
if run "$root/usr/bin/kelvoran-demo" --render "$scratch/renders" TWINKLE; then
  [ -s "$scratch/renders/TWINKLE.WAV" ] || fail "kelvoran-demo made no TWINKLE.WAV"
else
  fail "kelvoran-demo --render failed: $(cat "$scratch/err.txt")"
fi
if [ -n "$reference" ] && [ -s "$scratch/renders/TWINKLE.WAV" ]; then
  # The same song, configuration, bank and speech data through the development build.
  ref="$scratch/reference"
  mkdir "$ref"
  printf '4,1,100\n%s\n' "$root/usr/share/kelvoran/speech" >"$ref/KELVORAN.CFG"
  cp "$root/usr/share/kelvoran/INSTDATA.FMI" "$ref/"
  (cd "$ref" && HOME="$ref" XDG_CONFIG_HOME="$ref/.config" "$reference" \
    "$root/usr/share/kelvoran/songs/TWINKLE.KAR" 1 </dev/null >/dev/null 2>&1) ||
    fail "the reference program failed"
  if cmp -s "$ref/OUT.WAV" "$scratch/renders/TWINKLE.WAV"; then
    echo "  TWINKLE.WAV is byte for byte what $reference renders"
  else
    fail "the packaged program renders other bytes than $reference"
  fi
fi

if ((failures > 0)); then
  echo "The package check failed ($failures)." >&2
  exit 1
fi
echo "The package passed its checks."
