#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build and test the project, and fetches the
# bzip2 and zlib source packages into the build tree. Safe to run again: it only acts on what
# is missing.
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
  clang libclang-rt-14-dev g++-multilib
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

# bzip2 has no Windows build in Debian, and the setup program wants an inflate-only zlib built
# for size: both are compiled from their Debian source packages in the build tree. The source
# list is derived from the machine's own Debian sources, so no host name is written here.
sources_ready=0
enable_sources() {
  [ "$sources_ready" -eq 1 ] && return
  local src_list=/etc/apt/sources.list.d/project-deb-src.sources
  if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list 2>/dev/null; then
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | need_root tee "$src_list" >/dev/null
    elif [ -f /etc/apt/sources.list ]; then
      sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | need_root tee /etc/apt/sources.list.d/project-deb-src.list >/dev/null
    fi
    updated=0
  fi
  [ "$updated" -eq 1 ] || need_root apt-get update -qq
  updated=1
  sources_ready=1
}

# fetch_source PACKAGE DIR MARKER: unpacks the package's upstream source into DIR/src unless
# DIR/src/MARKER is there. When the newest version cannot be fetched (a mirror may lag behind
# its index), the other versions the index lists are tried, newest first.
fetch_source() {
  local package=$1 dir=$2 marker=$3
  [ -f "$dir/src/$marker" ] && return 0
  enable_sources
  rm -rf "$dir/fetch" && mkdir -p "$dir/fetch"
  if ! (cd "$dir/fetch" && apt-get source --download-only "$package" >/dev/null 2>&1); then
    local version fetched=0
    for version in $(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -Vru); do
      rm -rf "$dir/fetch" && mkdir -p "$dir/fetch"
      if (cd "$dir/fetch" && apt-get source --download-only "$package=$version" >/dev/null 2>&1); then
        fetched=1
        break
      fi
    done
    [ "$fetched" -eq 1 ] || { echo "cannot fetch the source package $package" >&2; exit 1; }
  fi
  local orig
  orig=$(ls "$dir"/fetch/*.orig.tar.* | head -n 1)
  rm -rf "$dir/src" && mkdir -p "$dir/src"
  tar -xf "$orig" -C "$dir/src" --strip-components=1
}

fetch_source bzip2 "$build/third-party/bzip2" bzlib.c
fetch_source zlib "$build/third-party/zlib" inflate.c
echo "dependencies ready"
