#!/usr/bin/env bash
# Figures of a real dedicated server from a release build (it asserts nothing):
#  - level start: a start that loads the shipped map and quits, the mean of 20 runs;
#  - resident memory and wake-ups (voluntary context switches) a second of an idle server on the
#    shipped map, over 10 seconds;
#  - a first start with 50 packed arena maps (a new write folder, so the map list reads every
#    title) against a warm start of the same folder (the map list comes from mapcache.txt).
# Usage: bench/server_figures.sh [build folder]   (default build/release)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build/release}" && pwd)
work=$(mktemp -d)
server_pid=
cleanup() {
	if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
	rm -rf "$work"
}
trap cleanup EXIT
port=$(( 42000 + RANDOM % 2000 ))
args=(+set dedicated 1 +set sv_public 0 +set sv_ip 127.0.0.1 +set sv_ip6 ::1 +set sv_port "$port")

run() {   # run <home> <extra args...>: one start that quits, its seconds on stdout
	local home=$1; shift
	local t0 t1
	t0=$(date +%s.%N)
	( cd "$build" && HOME="$home" XDG_DATA_HOME= ./ardvex "${args[@]}" "$@" +quit >/dev/null 2>&1 ) || true
	t1=$(date +%s.%N)
	echo "$t1 - $t0" | bc -l
}

mean() { awk '{ s += $1 } END { printf "%.1f ms\n", s / NR * 1000 }'; }

mkdir -p "$work/level"
run "$work/level" >/dev/null
echo -n "level start (shipped map, start to quit): "
for _ in $(seq 20); do run "$work/level" +map halls; done | mean

mkdir -p "$work/idle"
( cd "$build" && exec env HOME="$work/idle" XDG_DATA_HOME= ./ardvex "${args[@]}" +map halls >/dev/null 2>&1 ) &
server_pid=$!
sleep 3
status=/proc/$server_pid/status
v0=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$status")
n0=$(awk '/^nonvoluntary_ctxt_switches/ { print $2 }' "$status")
sleep 10
v1=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$status")
n1=$(awk '/^nonvoluntary_ctxt_switches/ { print $2 }' "$status")
echo "idle resident memory: $(awk '/^VmRSS/ { print $2, $3 }' "$status") (peak $(awk '/^VmHWM/ { print $2, $3 }' "$status"))"
echo "idle wake-ups: $(( ( v1 - v0 + n1 - n0 ) / 10 )) a second"
kill "$server_pid"; wait "$server_pid" 2>/dev/null || true; server_pid=

packs="$work/packs/.local/share/Ardvex-1.0/basezvr"
mkdir -p "$packs"
"$build/bench/arena_bench" --write-packs "$packs" 50
first=()
warm=()
for _ in 1 2 3; do
	rm -f "$packs/mapcache.txt"
	first+=("$(run "$work/packs")")
	warm+=("$(run "$work/packs")")
done
echo -n "first start, 50 packed maps: "; printf '%s\n' "${first[@]}" | mean
echo -n "warm start, 50 packed maps: "; printf '%s\n' "${warm[@]}" | mean
echo "map list entries: $(grep -c . "$packs/mapcache.txt") lines"
