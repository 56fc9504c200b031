#!/usr/bin/env bash
# Installs the Debian 12 packages that Quorvex needs to build, run and test. Safe to run again:
# it installs only what is missing. Uses sudo when not run as root.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-webengine-dev-tools libqt6opengl6-dev
  libgl-dev libssl-dev openssl ca-certificates
  # the lead journal: Qt's SQLite driver
  libqt6sql6-sqlite
  # the workbook export
  libxlsxwriter-dev
  # what a domain is (the Public Suffix List and its data), phones in international form
  libpsl-dev publicsuffix libphonenumber-dev
  # the codecs of Parquet pages
  libzstd-dev libsnappy-dev zlib1g-dev liblz4-dev libbrotli-dev
  # the Debian package: build flags, library dependencies (dpkg-shlibdeps, which needs file)
  dpkg-dev file
  # opening addresses in the desktop's web browser
  xdg-utils
  # tests: loopback proxy, curl reference runs, csv read-back, headless X for screenshots
  tinyproxy curl python3 xvfb xauth
  # tests: a loopback DNS server for the mail-domain check (the program alone, no service)
  dnsmasq-base
  # tests: validation of the desktop entry and the catalogue data
  desktop-file-utils appstream
  # tests: workbook read-back (Debian's python3 has the module), the package's checker
  python3-openpyxl lintian
  # tests: vCard read-back by a parser of its own
  python3-vobject
  # tests: a comma-decimal C library locale (de_DE) is built from its source with localedef
  locales
  # fuzzing and sanitizers with clang
  clang libclang-rt-14-dev
)
# tests: the independent Parquet writers and reader run on Node.js (a Node.js of another origin
# that brings its own npm is kept)
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "Installing: ${missing[*]}"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

# tests: the Parquet fixture writers, as pinned in their lock file
fixtures="$(dirname "$0")/../tests/fixtures/parquet"
if [ ! -d "$fixtures/node_modules/@duckdb/node-api" ] || [ ! -d "$fixtures/node_modules/parquet-wasm" ]; then
  (cd "$fixtures" && npm ci --no-audit --no-fund)
fi
