#!/bin/sh
# Runs one test with a fresh, temporary XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_CACHE_HOME that
# are removed afterwards.
dir=$(mktemp -d "${TMPDIR:-/tmp}/quorvex-test.XXXXXX") || exit 1
XDG_CONFIG_HOME="$dir/config"
XDG_DATA_HOME="$dir/data"
XDG_CACHE_HOME="$dir/cache"
XDG_RUNTIME_DIR="$dir/runtime"
HOME="$dir/home"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$HOME"
chmod 700 "$XDG_RUNTIME_DIR"
export XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR HOME
"$@"
status=$?
rm -rf "$dir"
exit $status
