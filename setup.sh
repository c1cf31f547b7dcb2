#!/usr/bin/env bash
# Installs what Kelvoran needs from Debian (only what is missing), builds it, and then
#   ./setup.sh demo   renders the bundled demo song
#   ./setup.sh test   runs every test
#   ./setup.sh        only installs and builds
set -euo pipefail
cd "$(dirname "$0")"

packages=(g++ cmake make pkg-config python3 libgtest-dev libncurses-dev
  espeak-ng sox pocketsphinx-en-us pocketsphinx)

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

build() {
  cmake -S . -B build -DKELVORAN_WERROR="${1:-OFF}" >/dev/null
  cmake --build build -j "$(nproc)"
  speech_tree
}

# The speech data of spoken lyrics (dictionary and phoneme recordings), made once from Debian
# packages into build/speech, where the default KELVORAN.CFG points.
speech_tree() {
  [ -d build/speech ] && return
  rm -rf build/speech.partial
  python3 tools/build_speech_tree.py build/speech.partial
  mv build/speech.partial build/speech
}

install_missing
case "${1:-}" in
  demo)
    build
    cd build && ./kelvoran ../data/tiny.mid
    ;;
  test)
    build ON
    ctest --test-dir build --output-on-failure -j "$(nproc)"
    ;;
  "")
    build
    ;;
  *)
    echo "usage: $0 [demo|test]" >&2
    exit 2
    ;;
esac
