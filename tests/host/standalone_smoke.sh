#!/usr/bin/env bash
# Starts the standalone program with no audio device, waits until its window is
# mapped, asks it to quit (SIGINT, which JUCE turns into a normal quit) and
# checks that it exits cleanly. A Windows program runs under the given launcher
# (Wine) and is asked to quit as Windows asks a program: taskkill without /f,
# which sends its window WM_CLOSE.
# Usage: standalone_smoke.sh <program> [launcher...]
set -u

program=${1:?usage: $0 <standalone program> [launcher...]}
launcher=("${@:2}")

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1200x24" "$0" "$@"
fi

# A private home, so that the program's settings file never touches the user's
# (a Windows program keeps its settings in its Wine prefix).
case "$program" in
    *.exe) ;;
    *)
        home=$(mktemp -d)
        trap 'rm -rf "$home"' EXIT
        export HOME="$home" XDG_CONFIG_HOME="$home/.config"
        ;;
esac

"${launcher[@]}" "$program" &
pid=$!

# Polls until the window named "Orvel Delay" is mapped and viewable (at most
# 120 s: under Wine the first program of a run waits for the Wine prefix).
shown=no
for _ in $(seq 1 600); do
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "the program exited before showing its window" >&2
        wait "$pid"
        exit 1
    fi
    window=$(xwininfo -root -tree 2>/dev/null | grep '"Orvel Delay"' | head -n 1 | awk '{print $1}')
    if [ -n "$window" ] && xwininfo -id "$window" 2>/dev/null | grep -q "Map State: IsViewable"; then
        shown=yes
        break
    fi
    sleep 0.2
done

if [ "$shown" != yes ]; then
    echo "no viewable window named \"Orvel Delay\" within 120 s" >&2
    kill -KILL "$pid" 2>/dev/null
    exit 1
fi

# The window is up: ask the program to quit.
case "$program" in
    *.exe) "${launcher[@]}" taskkill /im "$(basename "$program")" > /dev/null ;;
    *) kill -INT "$pid" ;;
esac

for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done

if kill -0 "$pid" 2>/dev/null; then
    echo "the program did not quit within 10 s" >&2
    kill -KILL "$pid" 2>/dev/null
    exit 1
fi

wait "$pid"
status=$?
if [ "$status" -ne 0 ]; then
    echo "the program exited with status $status" >&2
    exit 1
fi
echo "window shown, quit cleanly"
