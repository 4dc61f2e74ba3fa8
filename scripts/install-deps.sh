#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build and test the project, and fetches the
# bzip2 source package into the build tree. Safe to run again: it only acts on what is missing.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}

packages=(
  cmake make g++ pkg-config
  g++-mingw-w64-i686 libz-mingw-w64-dev binutils-mingw-w64-i686
  wine wine32:i386
  xvfb xauth imagemagick
  googletest libgtest-dev
  zlib1g-dev libbz2-dev libtoml11-dev
  dpkg-dev
  fonts-dejavu-core xdelta3
  nsis time python3 xdotool
  osslsigncode openssl
  clang libclang-rt-14-dev
)

need_root() {
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then sudo "$@"; else echo "need root for: $*" >&2; exit 1; fi
  else
    "$@"
  fi
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

updated=0
if [ ${#missing[@]} -gt 0 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    need_root dpkg --add-architecture i386
  fi
  need_root apt-get update -qq
  updated=1
  need_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# bzip2 has no Windows build in Debian: compile its source package for i686 in the build tree.
# The source list is derived from the machine's own Debian sources, so no host name is written here.
bzdir="$build/third-party/bzip2"
if ! ls "$bzdir"/src/bzlib.c >/dev/null 2>&1; then
  src_list=/etc/apt/sources.list.d/project-deb-src.sources
  if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list 2>/dev/null; then
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | need_root tee "$src_list" >/dev/null
    elif [ -f /etc/apt/sources.list ]; then
      sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | need_root tee /etc/apt/sources.list.d/project-deb-src.list >/dev/null
    fi
    updated=0
  fi
  [ "$updated" -eq 1 ] || need_root apt-get update -qq
  mkdir -p "$bzdir/fetch"
  (cd "$bzdir/fetch" && apt-get source --download-only bzip2 >/dev/null)
  orig=$(ls "$bzdir"/fetch/bzip2_*.orig.tar.* | head -n 1)
  rm -rf "$bzdir/src" && mkdir -p "$bzdir/src"
  tar -xf "$orig" -C "$bzdir/src" --strip-components=1
fi
echo "dependencies ready"
