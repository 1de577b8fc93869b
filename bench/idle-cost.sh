#!/usr/bin/env bash
# The idle cost of the application: the real binary under the test services, with the tiny
# Parakeet model loaded, the panel closed and nothing happening. Prints the processor time it
# used over the idle window as a percentage of one core (the goal is under 0.2 %), and how many
# frames its Qt Quick windows rendered meanwhile (the goal is none), and its resident memory at the
# end of the window (VmRSS, with its anonymous part RssAnon).
#
# Usage: bench/idle-cost.sh [IDLE_SECONDS]   (default 60)
# BUILD_DIR (default: build/) is a built build folder (targets parlino and
# parlino_test_model_files). MODEL_ID (parakeet-tdt-v3 or whisper-large-v3-turbo) with MODEL_FILE
# (a ggml file for it, such as a real-dimension benchmark model) replaces the tiny Parakeet model;
# PARLINO_PROGRAM runs another build's binary. SETTLE_SECONDS (default 5) is the wait between the
# ready status and the idle window: on a busy machine the start-up's trailing work takes longer.
set -euo pipefail

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${BUILD_DIR:-$repo_root/build}
idle_seconds=${1:-60}
binary=${PARLINO_PROGRAM:-$build_dir/src/app/parlino}
model=${MODEL_FILE:-$build_dir/tests/fixtures/tiny-parakeet.bin}
model_id=${MODEL_ID:-parakeet-tdt-v3}
case $model_id in
  parakeet-tdt-v3) model_name=ggml-parakeet-tdt-0.6b-v3-q8_0.bin ;;
  whisper-large-v3-turbo) model_name=ggml-large-v3-turbo-q8_0.bin ;;
  *) echo "unknown MODEL_ID $model_id" >&2; exit 2 ;;
esac
[[ -x $binary && -f $model ]] || { echo "build parlino and parlino_test_model_files first" >&2; exit 2; }

work=$(mktemp -d)
services=$work/services
parlino_pid=
cleanup() {
  if [[ -n $parlino_pid ]]; then
    kill "$parlino_pid" 2>/dev/null || true
    wait "$parlino_pid" 2>/dev/null || true
  fi
  "$repo_root/scripts/test-services.sh" stop "$services" || true
  rm -rf "$work"
}
trap cleanup EXIT

"$repo_root/scripts/test-services.sh" start "$services" >/dev/null
# shellcheck disable=SC1091
source "$services/env"

mkdir -p "$work/data/Parlino/Models" "$work/config/Parlino"
# A returning user: a first run would open the welcome window, which renders.
printf '[General]\nhasCompletedOnboarding=true\nselectedModel=%s\n' "$model_id" \
  >"$work/config/Parlino/Parlino.conf"
chmod 600 "$work/config/Parlino/Parlino.conf"
ln -s "$(realpath "$model")" "$work/data/Parlino/Models/$model_name"
log=$work/parlino.log
# The scene graph's render loop logs one line per frame it renders.
XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state \
  QSG_RENDER_TIMING=1 \
  QT_LOGGING_RULES='com.parlino.app.*.debug=true;qt.scenegraph.time.renderloop.debug=true' \
  "$binary" >"$log" 2>&1 &
parlino_pid=$!

# A real-dimension model loads and warms up for a while on a busy machine.
for _ in $(seq 3000); do
  grep -q 'Status line: Ready to transcribe' "$log" && break
  kill -0 "$parlino_pid" 2>/dev/null || { cat "$log" >&2; echo "parlino ended" >&2; exit 1; }
  sleep 0.1
done
grep -q 'Status line: Ready to transcribe' "$log" || { cat "$log" >&2; echo "never ready" >&2; exit 1; }
# Start-up work that trails the ready status (the first tray paint, settings writes) settles.
sleep "${SETTLE_SECONDS:-5}"

# utime and stime, in clock ticks: fields 14 and 15, counted after the command name's ")".
cpu_ticks() { sed 's/.*) //' "/proc/$parlino_pid/stat" | awk '{ print $12 + $13 }'; }
frames() { grep -ci 'frame rendered' "$log" || true; }

ticks_before=$(cpu_ticks)
frames_before=$(frames)
sleep "$idle_seconds"
ticks_after=$(cpu_ticks)
frames_after=$(frames)
kill -0 "$parlino_pid" 2>/dev/null || { cat "$log" >&2; echo "parlino ended while idle" >&2; exit 1; }

resident_kb() { awk -v field="$1:" '$1 == field { print $2 }' "/proc/$parlino_pid/status"; }
rss_kb=$(resident_kb VmRSS)
anon_kb=$(resident_kb RssAnon)

ticks_per_second=$(getconf CLK_TCK)
awk -v t=$((ticks_after - ticks_before)) -v hz="$ticks_per_second" -v s="$idle_seconds" \
  -v f=$((frames_after - frames_before)) 'BEGIN {
    percent = 100 * t / hz / s
    printf "idle cpu: %.3f %% of one core over %d s (%d ticks of 1/%d s; goal < 0.2 %%)\n", percent, s, t, hz
    printf "frames rendered while idle: %d (goal 0)\n", f
  }'
awk -v rss="$rss_kb" -v anon="$anon_kb" -v model="$model_id" 'BEGIN {
    printf "resident memory after the idle window (%s): %.1f MB, anonymous %.1f MB\n", model, rss * 1024 / 1e6, anon * 1024 / 1e6
  }'
