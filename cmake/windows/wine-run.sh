#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix of its own inside the build
# folder (WINEPREFIX, or <build>/wine next to the program's build tree).
# Usage: wine-run.sh <program.exe> [arguments...]
set -euo pipefail

program=${1:?usage: $0 <program.exe> [arguments...]}
shift
# A program of Wine's own (taskkill) is given by name.
[ -e "$program" ] && program=$(realpath "$program")

if [ -z "${WINEPREFIX:-}" ]; then
    dir=$([ -e "$program" ] && dirname "$program" || pwd)
    while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
    [ -f "$dir/CMakeCache.txt" ] || { echo "no build folder above $program" >&2; exit 2; }
    export WINEPREFIX="$dir/wine"
fi

export WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="

# The first run creates the prefix; the lock keeps parallel tests from racing.
mkdir -p "$WINEPREFIX"
(
    flock 9
    if [ ! -f "$WINEPREFIX/.initialised" ]; then
        # Not handing the lock to the wineserver that this starts, which lives on.
        wineboot --init < /dev/null > /dev/null 2>&1 9>&-
        touch "$WINEPREFIX/.initialised"
    fi
) 9> "$WINEPREFIX.lock"

exec wine "$program" "$@"
