#!/usr/bin/env bash
# Figures of a real dedicated server from a release build (it asserts nothing):
#  - level start: a start that loads the shipped map and quits, the mean of 20 runs;
#  - resident memory at rest and its peak (the peak is reached while loading or after) on the
#    shipped map and on the benchmark arena of bench/arena_bench.cpp (its first pack, with the
#    navigation file bench/g_bots_bench.cpp makes for it);
#  - CPU time and wake-ups (context switches) a second of an idle server on the shipped map, over
#    IDLE_SECONDS (default 60);
#  - CPU time of a server with 8 bots on each map, over BOT_SECONDS (default 60);
#  - player-box traces of 128-unit segments a second on the benchmark arena;
#  - a first start with 50 packed arena maps (a new write folder, so the map list reads every
#    title) against a warm start of the same folder (the map list comes from mapcache.txt), and
#    the CPU time (user and system, all threads) of first starts with those maps and with 50 lit
#    arena maps (packing about 3 to 1, as real maps do).
# CPU time is the scheduler's count of the process's time on a processor (/proc/PID/schedstat).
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

idle_seconds=${IDLE_SECONDS:-60}
bot_seconds=${BOT_SECONDS:-60}

# The benchmark arena's first pack and its navigation file, in a write folder of their own.
arena="$work/arena/.local/share/Ardvex-1.0/basezvr"
mkdir -p "$arena/navigation"
"$build/bench/arena_bench" --write-packs "$arena" 1
"$build/bench/g_bots_bench" --write-arena-nav "$arena/navigation/arena00.nav"

start_server() {   # start_server <home> <map> <extra args...>: the server in the background
	local home=$1 map=$2; shift 2
	( cd "$build" && exec env HOME="$home" XDG_DATA_HOME= ./ardvex "${args[@]}" "$@" +map "$map" >/dev/null 2>&1 ) &
	server_pid=$!
}
stop_server() { kill "$server_pid"; wait "$server_pid" 2>/dev/null || true; server_pid=; }
cpu_ns() { awk '{ print $1 }' "/proc/$server_pid/schedstat"; }
switches() { awk '/^(non)?voluntary_ctxt_switches/ { n += $2 } END { print n }' "/proc/$server_pid/status"; }

for map in halls arena00; do
	home="$work/idle"
	[ "$map" = arena00 ] && home="$work/arena"
	mkdir -p "$home"
	start_server "$home" "$map"
	sleep 5
	echo "$map at rest: resident $(awk '/^VmRSS/ { print $2, $3 }' "/proc/$server_pid/status"), peak $(awk '/^VmHWM/ { print $2, $3 }' "/proc/$server_pid/status")"
	if [ "$map" = halls ]; then
		c0=$(cpu_ns); w0=$(switches)
		sleep "$idle_seconds"
		c1=$(cpu_ns); w1=$(switches)
		echo "idle on halls: CPU $(( ( c1 - c0 ) / 1000000 )) ms over $idle_seconds s, $(( ( w1 - w0 ) / idle_seconds )) wake-ups a second"
	fi
	stop_server
done

for map in halls arena00; do
	home="$work/bots"
	[ "$map" = arena00 ] && home="$work/arena"
	mkdir -p "$home"
	start_server "$home" "$map" +set sv_maxclients 16 +set g_numbots 8
	sleep 15   # the bots join some seconds into the level
	c0=$(cpu_ns)
	sleep "$bot_seconds"
	c1=$(cpu_ns)
	echo "8 bots on $map: CPU $(( ( c1 - c0 ) / 1000000 )) ms over $bot_seconds s"
	stop_server
done

echo -n "player-box traces on the benchmark arena: "
"$build/bench/arena_bench" --benchmark_filter=BM_ArenaBoxTrace 2>/dev/null | awk '/^BM_ArenaBoxTrace/ { print $NF }'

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

lit="$work/lit/.local/share/Ardvex-1.0/basezvr"
mkdir -p "$lit"
"$build/bench/arena_bench" --write-packs "$lit" 50 lit
first_cpu() {   # first_cpu <home> <folder>: CPU seconds of one first start
	rm -f "$2/mapcache.txt"
	( cd "$build" && HOME="$1" XDG_DATA_HOME= /usr/bin/time -o "$work/cpu" -f "%U %S" ./ardvex "${args[@]}" +quit \
		>/dev/null 2>&1 ) || true
	awk '{ print $1 + $2 }' "$work/cpu"
}
seconds() { awk '{ s += $1 } END { printf "%.2f s\n", s / NR }'; }
echo -n "first start CPU, 50 packed maps: "; for _ in 1 2 3; do first_cpu "$work/packs" "$packs"; done | seconds
echo -n "first start CPU, 50 lit packed maps: "; for _ in 1 2 3; do first_cpu "$work/lit" "$lit"; done | seconds
