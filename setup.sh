#!/usr/bin/env bash
# Installs what Kelvoran needs from Debian (only what is missing), builds it, and then
#   ./setup.sh demo     renders the bundled demo song with spoken lyrics to build/demo/OUT.WAV
#   ./setup.sh test     runs every test, in a normal build and in a sanitizer build, clang-tidy
#                       on src/, then checks the Debian package (what CI runs)
#   ./setup.sh quick    runs every test in the normal build only
#   ./setup.sh package  builds the Debian package in build-package/ (a Release build)
#   ./setup.sh          only installs and builds
# JOBS=N sets how many compilers and tests run at once (default: one per processor).
set -euo pipefail
cd "$(dirname "$0")"

packages=(g++ cmake make pkg-config python3 python3-mido libgtest-dev libncurses-dev librtmidi-dev
  libadplug-dev libsdl2-dev adplay tmux python3-pil fonts-dejavu-core fluidsynth fluid-soundfont-gm timidity
  espeak-ng sox pocketsphinx-en-us pocketsphinx clang libclang-rt-14-dev clang-tidy
  dpkg-dev file lintian pulseaudio pulseaudio-utils freedoom jackd2 libjack-jackd2-dev
  planetblupi-music-midi openttd-openmsx abcmidi)
jobs="${JOBS:-$(nproc)}"

install_missing() {
  local missing=()
  for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
  ((${#missing[@]} == 0)) && return
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}

# build DIR [CMAKE OPTIONS...]
build() {
  local dir="$1"
  shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

run_tests() {
  ctest --test-dir "$1" --output-on-failure -j "$jobs"
}

# clang-tidy with the checks of .clang-tidy on every source file of src/, compiled as the build
# in DIR compiles it; any finding fails.
tidy() {
  local log="$1/clang-tidy.log"
  if run-clang-tidy -p "$1" -j "$jobs" -quiet "$PWD/src/" >"$log" 2>&1; then
    echo "clang-tidy: no findings in src/"
  else
    grep -v -e '^clang-tidy' -e 'warnings\? generated\.$' "$log" >&2 || true
    echo "clang-tidy: findings in src/ (all of it in $log)" >&2
    return 1
  fi
}

# The speech data of spoken lyrics (dictionary and phoneme recordings), made once from Debian
# packages into build/speech, where the default KELVORAN.CFG points.
speech_tree() {
  [ -d build/speech ] && return
  mkdir -p build
  rm -rf build/speech.partial
  python3 tools/build_speech_tree.py build/speech.partial
  mv build/speech.partial build/speech
}

# The Debian package, in a Release build of its own with Debian's hardening flags; the speech
# data is the tree made above.
package() {
  local flags=(env DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get)
  # -Wno-restrict: GCC 12 warns wrongly about "text" + std::string at -O3.
  build build-package -DCMAKE_BUILD_TYPE=Release -DKELVORAN_TESTS=OFF -DKELVORAN_PACKAGE=ON \
    -DKELVORAN_SPEECH_TREE="$PWD/build/speech" \
    -DCMAKE_CXX_FLAGS="$("${flags[@]}" CXXFLAGS) $("${flags[@]}" CPPFLAGS) -Wno-restrict" \
    -DCMAKE_EXE_LINKER_FLAGS="$("${flags[@]}" LDFLAGS)" \
    ${KELVORAN_MAINTAINER:+-DKELVORAN_MAINTAINER="$KELVORAN_MAINTAINER"}
  rm -f build-package/kelvoran_*.deb
  (cd build-package && cpack -G DEB >/dev/null)
  ls build-package/kelvoran_*.deb
}

install_missing
speech_tree
case "${1:-}" in
  demo)
    build build
    # The demo's own settings in a folder of its own: wave-file mode with spoken lyrics (the
    # speech data of build/speech), the melody on channel 1. build/KELVORAN.CFG plays FM.
    mkdir -p build/demo
    printf '4,1,100\n../speech\n' >build/demo/KELVORAN.CFG
    cd build/demo && ../kelvoran --no-defaults ../../data/TWINKLE.KAR 1
    echo "The demo is in $(pwd)/OUT.WAV"
    ;;
  test)
    build build -DKELVORAN_WERROR=ON
    run_tests build
    tidy build
    build build-sanitize -DKELVORAN_WERROR=ON -DKELVORAN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
      -DKELVORAN_SPEECH_TREE="$PWD/build/speech"
    run_tests build-sanitize
    package
    tests/package/check_package.sh build-package/kelvoran_*.deb build/kelvoran
    ;;
  package)
    package
    ;;
  quick)
    build build -DKELVORAN_WERROR=ON
    run_tests build
    ;;
  "")
    build build
    ;;
  *)
    echo "usage: [JOBS=N] $0 [demo|test|quick|package]" >&2
    exit 2
    ;;
esac
