#!/usr/bin/env bash
# Resident memory of an idle Quorvex window: starts the program with fresh folders
# (the OpenStreetMap directory chosen, so that no sign-in is asked for), waits until it has
# settled, and adds up the resident and proportional memory of its process and of every process
# below it (a web engine's). Median and range of several runs.
#
#   tools/measure/idle-window-memory.sh PROGRAM [RUNS] [SETTLE_SECONDS]
#
# Off screen unless DISPLAY is set (run it under xvfb-run -a for a real X server).
set -euo pipefail
program=${1:?usage: idle-window-memory.sh PROGRAM [RUNS] [SETTLE_SECONDS]}
runs=${2:-5}
settle=${3:-10}
# The web engine does not start as root with its sandbox on.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

# pid and every descendant, one a line.
tree() {
  local pid=$1
  echo "$pid"
  for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do tree "$child"; done
}

field() { # file key -> kB
  awk -v key="$2:" '$1 == key { print $2 }' "$1" 2>/dev/null || true
}

median_range() { # values... -> "median (min-max)"
  printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.1f MB (%.1f-%.1f)", m / 1024, v[1] / 1024, v[NR] / 1024 }'
}

own=() all=() pss=() counts=()
for run in $(seq 1 "$runs"); do
  dir=$(mktemp -d)
  export XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" XDG_CACHE_HOME="$dir/cache"
  export HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  for base in "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"; do
    mkdir -p "$base/Velmora/Quorvex"
    printf '<%%%%cmbPlaceSource%%%%>openstreetmap<%%%%/cmbPlaceSource%%%%>\r\n' \
      >"$base/Velmora/Quorvex/settings.dat"
  done
  if [ -n "${DISPLAY:-}" ]; then platform=xcb; else platform=offscreen; fi
  QT_QPA_PLATFORM=$platform "$program" >/dev/null 2>&1 &
  pid=$!
  sleep "$settle"
  total=0 proportional=0 processes=0
  for p in $(tree "$pid"); do
    rss=$(field /proc/"$p"/status VmRSS)
    [ -n "$rss" ] || continue
    total=$((total + rss))
    processes=$((processes + 1))
    p_pss=$(field /proc/"$p"/smaps_rollup Pss)
    proportional=$((proportional + ${p_pss:-0}))
  done
  own+=("$(field /proc/"$pid"/status VmRSS)")
  all+=("$total") pss+=("$proportional") counts+=("$((processes - 1))")
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$dir"
done
echo "runs: $runs, settled ${settle} s; processes below the window: ${counts[*]}"
echo "window process resident: $(median_range "${own[@]}")"
echo "with its processes, resident: $(median_range "${all[@]}")"
echo "with its processes, proportional: $(median_range "${pss[@]}")"
