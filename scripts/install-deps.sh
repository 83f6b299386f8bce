#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the Debian packages that building, playing and testing need, and
# only those that are missing. Usage: install-deps.sh [build|test|web|web-test|bench|package|table]
set -euo pipefail

# What configuring the project and building the game need (make play). The
# game itself links SDL2, and opens libcurl (its -dev package brings both the
# header and the library) to send a game to a table; PNG is for
# the replay tool and the desktop icon, which every configure of the project
# sets up beside the game.
build_packages=(g++ make cmake pkg-config libpng-dev libsdl2-dev libcurl4-openssl-dev)
# What building and running every test adds (make test).
test_packages=(libgtest-dev xvfb xdotool x11-apps x11-utils imagemagick wmctrl openbox python3 clang libclang-rt-14-dev desktop-file-utils man-db)
# The install test validates the AppStream file.
test_packages+=(appstream)

# The table server (make table): Boost's Beast and Asio for HTTP, SQLite for
# the games, OpenSSL's libcrypto for the SHA-256 of a game's identity; libpq
# for a table on PostgreSQL. The PostgreSQL server itself only the tests need
# (the storage tests start a cluster of their own); a table kept on SQLite
# runs without one.
table_packages=(libboost-dev libsqlite3-dev libssl-dev libpq-dev)
test_packages+=(postgresql)

wanted=("${build_packages[@]}")
if [ "${1:-build}" = test ]; then wanted+=("${test_packages[@]}" "${table_packages[@]}"); fi
# The browser page (make web, make serve) and its tests (make test-web, run by
# make test); CMake builds it with emscripten's toolchain (the web preset).
# npm comes with some Node.js builds; Debian's only where none is.
web_packages=(emscripten cmake)
web_test_packages=(chromium)
# The benchmarks (make bench): Google Benchmark, and a virtual X server to
# play the window in, GNU time for the headless program's peak memory.
bench_packages=(libbenchmark-dev xvfb xdotool x11-apps x11-utils time python3)
# The Debian package (scripts/check-package.sh): debhelper builds it with
# Debian's flags (and the packages debian/control names beside the game's
# own: X11's, and GoogleTest with Python for the unit tests run in the
# build), lintian and appstreamcli judge it, debootstrap makes the fresh root
# it is installed in.
package_packages=(debhelper dpkg-dev fakeroot libx11-dev libgtest-dev python3 lintian appstream desktop-file-utils
                  debootstrap)
case "${1:-build}" in
  package) wanted+=("${package_packages[@]}") ;;
  web) wanted=("${web_packages[@]}") ;;
  web-test) wanted=("${web_packages[@]}" "${web_test_packages[@]}") ;;
  bench) wanted+=("${bench_packages[@]}") ;;
  table) wanted+=("${table_packages[@]}") ;;
  test) wanted+=("${web_packages[@]}" "${web_test_packages[@]}") ;;
esac
case "${1:-build}" in
  test|web-test) command -v npm >/dev/null || wanted+=(npm) ;;
esac

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
