#!/bin/sh
# Makes the README's pictures of the window (docs/screenshots/*.png): a search of the offline
# sample service while it runs, the list with a filter set, and the Settings dialog's pages.
# Runs under Xvfb, so no desktop is needed; everything stays on 127.0.0.1.
#   scripts/screenshots.sh [BUILD_FOLDER]     (default build/release)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
out=$here/docs/screenshots

command -v xvfb-run >/dev/null || "$here/scripts/setup.sh"
if [ ! -d "$build" ]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEX_TESTS=OFF
fi
cmake --build "$build" --target sample-service make_screenshots

trial=$(mktemp -d)
cleanup() {
    [ -n "${service:-}" ] && kill "$service" 2>/dev/null || true
    rm -rf "$trial"
}
trap cleanup EXIT INT TERM

# Slow web sites, so that the run is still reading some when it is shot.
"$build/tools/sample-service/sample-service" --write-config "$trial" --size 250 \
    --site-delay-ms 150 --site-hosts 4 > "$trial/service.out" 2>&1 &
service=$!
for _ in $(seq 1 100); do
    grep -q '^config ' "$trial/service.out" 2>/dev/null && break
    sleep 0.1
done
grep -q '^config ' "$trial/service.out"

mkdir -p "$out"
XDG_CONFIG_HOME="$trial" XDG_DATA_HOME="$trial/data" XDG_CACHE_HOME="$trial/cache" \
    QTWEBENGINE_DISABLE_SANDBOX=1 \
    xvfb-run -a -s "-screen 0 1280x800x24" "$build/tools/screenshots/make_screenshots" "$out"
