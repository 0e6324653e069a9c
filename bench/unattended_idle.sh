#!/usr/bin/env bash
# The cost of keeping watch: scopera-service and the desktop station side by side in the same
# run, each on a program folder of its own and polling a kvr-sim bus of 32 controllers of its
# own over a pty, with nobody at the keyboard. After a warm-up (start-up, identification, the
# first passes) it measures for DURATION seconds (600 by default):
#   CPU   user + system time of the process over the measured time, in percent of one core
#         (/proc/PID/stat), so other load on the machine does not count;
#   RSS   resident memory at the end and its peak over the run (/proc/PID/status VmRSS, VmHWM);
#   records  samples written to the sample files during the measured time (both must poll).
# The desktop station runs on the offscreen platform (PLATFORM=xcb and a display to see it).
# Usage: bench/unattended_idle.sh [build folder]      DURATION=60 bench/unattended_idle.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
duration=${DURATION:-600}
warmup=${WARMUP:-30}
devices=32
sim="$build/sim/kvr-sim"
for program in "$sim" "$build/src/scopera" "$build/src/scopera-service"; do
  [ -x "$program" ] || { echo "missing $program: build it first" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A program folder with a tree of 32 controllers on COM1, a pty kvr-sim serves.
prepare() {
  local home=$1 link=$2
  mkdir -p "$home/Library"
  printf 'COM1=%s\n' "$link" >"$home/Library/ports.map"
  printf '[Communication]\r\nPortKind=0\r\nPort=1\r\n' >"$home/Library/Main.cfg"
  : >"$home/Library/tree.dtf"
  for ((a = 1; a <= devices; ++a)); do
    printf '[%d]\r\nName=Centrala %d\r\nParent=-1\r\nAddress=%d\r\nDeviceID=23\r\nVersion=31\r\n' \
      $((a - 1)) "$a" "$a" >>"$home/Library/tree.dtf"
  done
}

start_sim() {
  local link=$1 args=()
  for ((a = 1; a <= devices; ++a)); do args+=(--device "$a:23:31"); done
  "$sim" --pty "$link" --seed 7 "${args[@]}" </dev/null >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -e "$link" ] && return; sleep 0.1; done
  echo "kvr-sim did not open $link" >&2
  exit 1
}

# The environment that keeps a station to its own folder, registry and keys.
station_env() {
  local home=$1
  echo SCOPERA_HOME="$home" SCOPERA_REGISTRY="$home/registry.ini" \
    SCOPERA_SYSTEM_DIR="$home/system" SCOPERA_KEY_FILE="$home/credential.key" SCOPERA_KEYRING=off
}

for name in service desktop; do
  prepare "$work/$name" "$work/$name-link"
  start_sim "$work/$name-link"
done

env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM $(station_env "$work/service") \
  "$build/src/scopera-service" 2>"$work/service.log" &
service=$!
pids+=($service)
env QT_QPA_PLATFORM="${PLATFORM:-offscreen}" SCOPERA_FAST_START=1 $(station_env "$work/desktop") \
  "$build/src/scopera" >"$work/desktop.log" 2>&1 &
desktop=$!
pids+=($desktop)

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
status_kb() { awk -v key="$2:" '$1 == key {print $2}' "/proc/$1/status"; }
records() { cat "$1"/Monitoring/*.irm 2>/dev/null | wc -c | awk '{print int($1 / 152)}'; }

sleep "$warmup"
for pid in $service $desktop; do
  kill -0 "$pid" 2>/dev/null || { echo "a station ended during the warm-up:" >&2; cat "$work"/*.log >&2; exit 1; }
done
service_t0=$(cpu_ticks $service)
desktop_t0=$(cpu_ticks $desktop)
service_r0=$(records "$work/service")
desktop_r0=$(records "$work/desktop")
sleep "$duration"
service_t1=$(cpu_ticks $service)
desktop_t1=$(cpu_ticks $desktop)
service_r1=$(records "$work/service")
desktop_r1=$(records "$work/desktop")
hz=$(getconf CLK_TCK)

printf '%d controllers each, %d s measured after %d s of warm-up (%s)\n' \
  "$devices" "$duration" "$warmup" "$(date -u +%Y-%m-%dT%H:%MZ)"
printf '%-28s %8s %10s %10s %9s\n' station "CPU %" "RSS MB" "peak MB" records
for name in service desktop; do
  pid=${!name}
  t0=${name}_t0 t1=${name}_t1 r0=${name}_r0 r1=${name}_r1
  label=$([ $name = service ] && echo "scopera-service" || echo "scopera (${PLATFORM:-offscreen})")
  awk -v l="$label" -v d=$((${!t1} - ${!t0})) -v hz="$hz" -v s="$duration" \
    -v rss="$(status_kb "$pid" VmRSS)" -v hwm="$(status_kb "$pid" VmHWM)" -v r=$((${!r1} - ${!r0})) \
    'BEGIN { printf "%-28s %8.2f %10.1f %10.1f %9d\n", l, 100 * d / hz / s, rss / 1024, hwm / 1024, r }'
done
