#!/usr/bin/env bash
# Sets up what is missing, builds a release of Quorvex in build/package-build and makes its
# Debian package, build/package/quorvex_VERSION-1_ARCH.deb; then lets lintian check it (any
# error fails the script).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

build=build/package-build
# Debian's own compiler and linker flags, hardening included, as a package of the archive has.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cxxflags=$(dpkg-buildflags --get CXXFLAGS)
ldflags=$(dpkg-buildflags --get LDFLAGS)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEX_TESTS=OFF \
  -DQUORVEX_BENCHMARKS=OFF -DQUORVEX_DEBIAN_PACKAGE=ON \
  -DCMAKE_CXX_FLAGS="$cppflags $cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags"
cmake --build "$build" -j "$(nproc)"

rm -rf "$build/cpack"
(cd "$build" && cpack -G DEB -B "$PWD/cpack")

mkdir -p build/package
rm -f build/package/quorvex_*.deb
cp "$build"/cpack/quorvex_*.deb build/package/
deb=$(ls build/package/quorvex_*.deb)
echo "package: $deb"

lintian --fail-on error --display-info "$deb"
