#!/usr/bin/env bash
# Starts the standalone program with no audio device, waits until its window is
# mapped, asks it to quit (SIGINT, which JUCE turns into a normal quit) and
# checks that it exits cleanly. Usage: standalone_smoke.sh <program>
set -u

program=${1:?usage: $0 <standalone program>}

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1200x24" "$0" "$@"
fi

# A private home, so that the program's settings file never touches the user's.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config"

"$program" &
pid=$!

shown=no
for _ in $(seq 1 100); do
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "the program exited before showing its window" >&2
        wait "$pid"
        exit 1
    fi
    if xwininfo -root -tree 2>/dev/null | grep -q '"Orvel Delay"'; then
        shown=yes
        break
    fi
    sleep 0.2
done

if [ "$shown" != yes ]; then
    echo "no window named \"Orvel Delay\" within 20 s" >&2
    kill -KILL "$pid" 2>/dev/null
    exit 1
fi

# Give it a moment with the window up, then ask it to quit.
sleep 1
kill -INT "$pid"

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
