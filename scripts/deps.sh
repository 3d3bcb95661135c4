#!/usr/bin/env bash
# Installs the Debian packages Kwerda needs to build and test (as root), or prints
# the one apt-get line to run (otherwise). Usage: scripts/deps.sh build|test|bench|fuzz|package
set -euo pipefail
what=${1:-build}
pkgs=(build-essential cmake ninja-build pkg-config libpcre2-dev libicu-dev
      qt6-base-dev qt6-tools-dev qt6-tools-dev-tools qt6-documentation-tools
      qt6-translations-l10n
      libgl-dev libcanberra-dev libgtest-dev libgmock-dev libbenchmark-dev
      librsvg2-bin)
# Hyperscan (x86 only) finds the lines worth searching for expressions without a
# required text; elsewhere the build goes without it.
case $(dpkg --print-architecture 2>/dev/null) in
  amd64|i386) pkgs+=(libhyperscan-dev) ;;
esac
if [ "$what" = test ]; then
  # the desktop's own checkers of the installed tree
  pkgs+=(desktop-file-utils appstream shared-mime-info libxml2-utils libglib2.0-bin
         bash-completion groff-base)
  # git is the reference the ignore-file tests compare with
  pkgs+=(git)
fi
if [ "$what" = package ]; then
  # cpack finds executables with file; dpkg-shlibdeps is in dpkg-dev
  pkgs+=(dpkg-dev file lintian)
fi
if [ "$what" = bench ]; then
  pkgs+=(hyperfine ripgrep ugrep xz-utils time git)
fi
if [ "$what" = fuzz ]; then
  # clang 14 with libFuzzer and the sanitizer runtimes
  pkgs+=(clang-14 libclang-rt-14-dev)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "deps: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq "${missing[@]}" >/dev/null 2>&1 || {
    apt-get update -qq && apt-get install -y -qq "${missing[@]}"; }
else
  echo "Kwerda needs these packages; run:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
