#!/usr/bin/env bash
# Installs the Debian package made by scripts/package.sh, runs the installed programs (the
# command-line help, and a search against the offline sample service), checks the installed
# desktop entry and catalogue data with their validators, and removes the package again, also
# when a check fails.
#
# Usage: scripts/check-package.sh [SAMPLE_SERVICE]
#   SAMPLE_SERVICE: the sample service binary (default: the one of the test build, built there
#   when missing).
set -euo pipefail
cd "$(dirname "$0")/.."

sample=${1:-build/test/tools/sample-service/sample-service}
if [ ! -x "$sample" ]; then
  if [ $# -gt 0 ]; then
    echo "check-package: no sample service at $sample" >&2
    exit 2
  fi
  cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build/test --target sample-service
fi
sample=$(realpath "$sample")

debs=(build/package/quorvex_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "check-package: expected one package in build/package; run scripts/package.sh" >&2
  exit 2
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

work=$(mktemp -d)
service_pid=""
cleanup() {
  status=$?
  if [ -n "$service_pid" ]; then
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get purge -y quorvex >/dev/null || status=1
  rm -rf "$work"
  if [ $status -eq 0 ]; then echo "check-package: passed"; else echo "check-package: FAILED" >&2; fi
  exit $status
}
trap cleanup EXIT

$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y "./${debs[0]}"

echo "== the libraries of the place files"
# The Parquet codecs come from Debian's libraries; the package must bring them along.
depends=$(dpkg-deb -f "${debs[0]}" Depends)
for library in libzstd1 libsnappy1v5 liblz4-1 libbrotli1 zlib1g; do
  case "$depends" in
    *"$library"*) ;;
    *) echo "the package does not depend on $library: $depends" >&2; exit 1 ;;
  esac
done

echo "== installed files"
for f in /usr/bin/quorvex /usr/bin/quorvex-cli /usr/libexec/quorvex/quorvex-render \
  /usr/share/applications/io.velmora.Quorvex.desktop \
  /usr/share/icons/hicolor/scalable/apps/io.velmora.Quorvex.svg \
  /usr/share/metainfo/io.velmora.Quorvex.metainfo.xml \
  /usr/share/man/man1/quorvex.1.gz /usr/share/man/man1/quorvex-cli.1.gz \
  /usr/share/doc/quorvex/copyright; do
  test -e "$f" || { echo "missing: $f" >&2; exit 1; }
done
# Every library the programs link is there once the package's dependencies are.
if ldd /usr/bin/quorvex /usr/bin/quorvex-cli /usr/libexec/quorvex/quorvex-render | grep "not found"; then exit 1; fi

echo "== validators"
desktop-file-validate /usr/share/applications/io.velmora.Quorvex.desktop
appstreamcli validate --no-net /usr/share/metainfo/io.velmora.Quorvex.metainfo.xml

echo "== quorvex-cli --help"
/usr/bin/quorvex-cli --help

echo "== a search against the sample service"
# The installed program sees only folders of this check, never the real user's.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
"$sample" --write-config "$XDG_CONFIG_HOME" >"$work/service.out" 2>"$work/service.err" &
service_pid=$!
for _ in $(seq 1 100); do
  grep -q '^config ' "$work/service.out" 2>/dev/null && break
  kill -0 "$service_pid" 2>/dev/null || { cat "$work/service.err" >&2; exit 1; }
  sleep 0.2
done
grep -q '^config ' "$work/service.out" || { echo "the sample service did not start" >&2; exit 1; }

# The status lines of a search run to thousands: the last few are shown, all of them on failure.
search() {
  if ! /usr/bin/quorvex-cli --source openstreetmap --category pizza --location "New York" \
    --radius 5000 --output "$1" 2>"$work/search.log"; then
    cat "$work/search.log" >&2
    return 1
  fi
  tail -n 3 "$work/search.log"
}
search "$work/leads.csv"
search "$work/leads.xlsx"

# The workbook, read back by a reader that is not its writer, holds the rows of the delimited
# file, in the same order.
/usr/bin/python3 - "$work/leads.csv" "$work/leads.xlsx" <<'PY'
import csv
import sys
import openpyxl
with open(sys.argv[1], encoding="utf-8-sig", newline="") as f:
    delimited = list(csv.reader(f))
sheet = openpyxl.load_workbook(sys.argv[2]).worksheets[0]
workbook = [[c.value for c in row] for row in sheet.iter_rows()]
print("rows:", len(delimited) - 1, "in leads.csv,", len(workbook) - 1, "in leads.xlsx")
assert len(delimited) > 1, "the search listed no rows"
assert sheet.title == "pizza", sheet.title
assert len(workbook) == len(delimited)
assert workbook[0] == delimited[0]
numbers = {"Reviews", "Checkins", "Latitude", "Longitude"}
for w, d in zip(workbook[1:], delimited[1:]):
    for caption, cell, text in zip(delimited[0], w, d):
        if caption not in numbers:
            assert (cell or "") == text, (caption, cell, text)
PY

echo "== an Overture Maps search against the sample service's own release"
if ! /usr/bin/quorvex-cli --source overture --category pizza --location "New York" \
  --radius 5000 --output "$work/overture.csv" 2>"$work/overture.log"; then
  cat "$work/overture.log" >&2
  exit 1
fi
tail -n 3 "$work/overture.log"
grep -q '^Reading place data: file 1 of 1, ' "$work/overture.log"
grep -q 'Overture Maps Foundation' "$work/overture.log"
rows=$(($(wc -l <"$work/overture.csv") - 1))
echo "rows: $rows in overture.csv"
test "$rows" -gt 0
