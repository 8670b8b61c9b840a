#!/usr/bin/env bash
# Starts test servers (test_server.py) on 127.0.0.1 for a test program that runs
# under Wine, which cannot stop a build-machine program that it starts itself.
# Each server has a folder server-<k> with its config.json, port and log.jsonl
# in one pool folder, named to the program (in Wine's Z: form) in
# ORVEL_TEST_SERVER_POOL. The servers stop when the program ends.
# Usage: with_test_servers.sh <count> <command> [arguments...]
set -u

count=${1:?usage: $0 <count> <command> [arguments...]}
shift

pool=$(mktemp -d /tmp/orvel-test-servers-XXXXXX)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; rm -rf "$pool"' EXIT

for ((k = 0; k < count; ++k)); do
    folder="$pool/server-$k"
    mkdir "$folder"
    echo '{"routes": {}}' > "$folder/config.json"
    python3 "$(dirname "$0")/test_server.py" "$folder/config.json" "$folder/port" "$folder/log.jsonl" &
    pids+=($!)
done

for ((k = 0; k < count; ++k)); do
    for _ in $(seq 1 500); do
        [ -f "$pool/server-$k/port" ] && break
        sleep 0.02
    done
    [ -f "$pool/server-$k/port" ] || { echo "test server $k did not start" >&2; exit 1; }
done

ORVEL_TEST_SERVER_POOL="Z:$pool" "$@"
