#!/usr/bin/env bash
# Starts or stops the services the tests run against, all private to one state folder:
# a D-Bus session bus, a PulseAudio server with a virtual microphone, Xvfb with a tray host,
# and a Secret Service (gnome-keyring, unlocked) on that bus.
#
#   scripts/test-services.sh start STATE_DIR   starts them; writes STATE_DIR/env (shell
#                                              exports for the tests) and STATE_DIR/pids
#   scripts/test-services.sh stop STATE_DIR    stops what STATE_DIR/pids names
#
# The virtual microphone: whatever is played to the sink "vmic_sink" is captured by the
# source "vmic", which is the default source.
set -euo pipefail

command=${1:?usage: test-services.sh start|stop STATE_DIR}
state_dir=${2:?usage: test-services.sh start|stop STATE_DIR}

stop_services() {
  [[ -f $state_dir/pids ]] || return 0
  local pid
  # Newest first: clients before the servers they talk to.
  for pid in $(tac "$state_dir/pids"); do
    kill "$pid" 2>/dev/null || true
  done
  for pid in $(cat "$state_dir/pids"); do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  rm -f "$state_dir/pids"
}

if [[ $command == stop ]]; then
  stop_services
  exit 0
fi
[[ $command == start ]] || { echo "unknown command $command" >&2; exit 2; }

mkdir -p "$state_dir"
state_dir=$(cd "$state_dir" && pwd)
chmod 700 "$state_dir"
: >"$state_dir/pids"
trap 'echo "test-services: start failed; stopping what started" >&2; stop_services' ERR

wait_for() { # wait_for SECONDS DESCRIPTION COMMAND...
  local seconds=$1 what=$2; shift 2
  for _ in $(seq $((seconds * 10))); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "test-services: $what did not come up within ${seconds}s" >&2
  return 1
}

# --- D-Bus: a session bus with no service directories, so nothing is ever activated.
cat >"$state_dir/dbus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$state_dir</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus_out=$(dbus-daemon --config-file="$state_dir/dbus.conf" --fork --print-address=1 --print-pid=1)
dbus_address=$(sed -n 1p <<<"$dbus_out")
sed -n 2p <<<"$dbus_out" >>"$state_dir/pids"

# --- PulseAudio with the virtual microphone.
runtime_dir=$state_dir/runtime
mkdir -p "$runtime_dir" "$state_dir/pulse-home"
chmod 700 "$runtime_dir"
pulse_socket=$state_dir/pulse.socket
XDG_RUNTIME_DIR=$runtime_dir HOME=$state_dir/pulse-home DBUS_SESSION_BUS_ADDRESS=$dbus_address \
  pulseaudio --daemonize=yes -n --exit-idle-time=-1 --disallow-exit --use-pid-file=yes \
  --log-target=file:"$state_dir/pulseaudio.log" \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$pulse_socket" \
  -L "module-null-sink sink_name=vmic_sink rate=48000 channels=2 format=float32le sink_properties=\"device.description='Virtual microphone feed'\"" \
  -L "module-remap-source master=vmic_sink.monitor source_name=vmic source_properties=\"device.description='Virtual microphone'\"" \
  -L "module-always-sink"
export PULSE_SERVER=unix:$pulse_socket
wait_for 10 "PulseAudio" test -f "$runtime_dir/pulse/pid"
cat "$runtime_dir/pulse/pid" >>"$state_dir/pids"
pactl set-default-source vmic
pactl set-default-sink vmic_sink
# A null sink renders in 2 s blocks while nobody reads it with a small latency; this reader
# keeps it rendering in small steps so that what is played reaches "vmic" at once.
pacat -r --latency-msec=10 -d vmic_sink.monitor >/dev/null 2>&1 &
echo $! >>"$state_dir/pids"
probe_capture() {
  local bytes
  bytes=$(timeout 2 parec -d vmic --latency-msec=10 --format=float32le --channels=1 --rate=16000 2>/dev/null | head -c 3200 | wc -c)
  [[ $bytes -ge 3200 ]]
}
wait_for 10 "the virtual microphone" probe_capture

# --- A Secret Service on the private bus: gnome-keyring with its default collection created and
# unlocked, its files in the state folder. In the foreground, so that its pid is the one recorded.
keyring_home=$state_dir/keyring-home
mkdir -p "$keyring_home/data"
chmod 700 "$keyring_home"
printf '%s' parlino-test-keyring |
  HOME=$keyring_home XDG_DATA_HOME=$keyring_home/data XDG_RUNTIME_DIR=$runtime_dir \
  DBUS_SESSION_BUS_ADDRESS=$dbus_address \
  gnome-keyring-daemon --unlock --components=secrets --foreground >"$state_dir/keyring.log" 2>&1 &
echo $! >>"$state_dir/pids"
secret_service_is_up() {
  local reply
  reply=$(DBUS_SESSION_BUS_ADDRESS=$dbus_address dbus-send --session --print-reply \
    --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner \
    string:org.freedesktop.secrets)
  [[ $reply == *"boolean true"* ]]
}
wait_for 10 "the Secret Service" secret_service_is_up

# --- Xvfb with a tray host.
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset >"$state_dir/xvfb.log" 2>&1 3>"$state_dir/display" &
echo $! >>"$state_dir/pids"
wait_for 10 "Xvfb" test -s "$state_dir/display"
display=:$(head -n1 "$state_dir/display" | tr -d '[:space:]')
wait_for 10 "the X display" xdpyinfo -display "$display"
DISPLAY=$display DBUS_SESSION_BUS_ADDRESS=$dbus_address \
  trayer --edge top --align right --widthtype pixel --width 120 --height 24 \
  >"$state_dir/trayer.log" 2>&1 &
echo $! >>"$state_dir/pids"
wait_for 10 "the tray host" bash -c "DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null; DISPLAY=$display xdotool search --class trayer"

cat >"$state_dir/env" <<ENV
export DBUS_SESSION_BUS_ADDRESS='$dbus_address'
export PULSE_SERVER='unix:$pulse_socket'
export XDG_RUNTIME_DIR='$runtime_dir'
export DISPLAY='$display'
export PARLINO_TEST_SERVICES_DIR='$state_dir'
export PARLINO_TEST_MIC_SINK=vmic_sink
export PARLINO_TEST_MIC_SOURCE=vmic
ENV
trap - ERR
echo "test-services: started (display $display)"
