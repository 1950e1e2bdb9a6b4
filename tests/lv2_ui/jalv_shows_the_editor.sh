#!/usr/bin/env bash
# jalv (its GTK 3 front end) runs the stereo plug-in with its UI against a private JACK server
# on the dummy back end, on the X display the caller gives (with_xvfb.sh); the editor must show
# in jalv's window, and a screenshot of that window is saved. Then jalv is asked to quit as a
# user would (SIGTERM), which closes the UI through the host's own cleanup, and must exit.
#
#   jalv_shows_the_editor.sh EDITOR_ON_SCREEN OUTPUT.png LV2_PATH
set -u

if [ "$#" -ne 3 ]; then
  echo "usage: $0 EDITOR_ON_SCREEN OUTPUT.png LV2_PATH" >&2
  exit 2
fi
probe=$1
output=$2
lv2_path=$3

for tool in jackd jack_wait jalv.gtk3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "jalv_shows_the_editor: $tool is not installed" >&2
    exit 2
  fi
done

mkdir -p "$(dirname "$output")" || exit 1
work=$(mktemp -d -t zelkor-jalv.XXXXXX)
jackd_pid=""
jalv_pid=""

# Ends a process we started: asks first, insists after a while.
stop() {
  local pid=$1
  [ -n "$pid" ] || return 0
  kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null; return 0; }
  kill -TERM "$pid" 2>/dev/null
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid" 2>/dev/null
  fi
  wait "$pid" 2>/dev/null
}

finish() {
  stop "$jalv_pid"
  jalv_pid=""
  stop "$jackd_pid"
  jackd_pid=""
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 130' INT TERM

show_logs() {
  for log in "$work"/jackd.log "$work"/jalv.log; do
    [ -f "$log" ] || continue
    echo "---- $(basename "$log") ----" >&2
    tail -n 40 "$log" >&2
  done
}

# A server of our own, whatever else runs on the machine: parallel tests and a user's JACK
# never meet it. No real-time scheduling (a test machine grants none) and no device.
server="zelkor-test-$$-$RANDOM"
export JACK_DEFAULT_SERVER="$server"
export JACK_NO_START_SERVER=1
export JACK_NO_AUDIO_RESERVATION=1
# The editor's colour preferences go to a fresh place, so it shows its defaults and leaves the
# user's alone.
export XDG_CONFIG_HOME="$work/config"
# GTK's accessibility bridge looks for a session bus that a test machine has not got.
export NO_AT_BRIDGE=1

jackd --no-realtime --name "$server" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 </dev/null &
jackd_pid=$!
if ! jack_wait --server "$server" --wait --timeout 240 >/dev/null 2>&1; then
  echo "jalv_shows_the_editor: the JACK server did not start" >&2
  show_logs
  exit 1
fi

LV2_PATH="$lv2_path" jalv.gtk3 --jack-name zelkor-jalv-test \
  https://zelkor.org/lv2/zelkor#stereo >"$work/jalv.log" 2>&1 </dev/null &
jalv_pid=$!

"$probe" "$output" Jalv.gtk3 240
found=$?

if ! kill -0 "$jalv_pid" 2>/dev/null; then
  echo "jalv_shows_the_editor: jalv ended by itself" >&2
  show_logs
  exit 1
fi
if [ "$found" -ne 0 ]; then
  echo "jalv_shows_the_editor: the editor did not show in jalv's window (screenshot: $output)" >&2
  show_logs
  exit 1
fi

# Quitting: jalv closes the UI and the plug-in, and ends.
kill -TERM "$jalv_pid"
for _ in $(seq 1 1200); do
  kill -0 "$jalv_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$jalv_pid" 2>/dev/null; then
  echo "jalv_shows_the_editor: jalv did not quit within 120 s of SIGTERM" >&2
  show_logs
  exit 1
fi
wait "$jalv_pid"
status=$?
jalv_pid=""
if [ "$status" -ne 0 ]; then
  echo "jalv_shows_the_editor: jalv exited with $status on quitting" >&2
  show_logs
  exit 1
fi
echo "jalv_shows_the_editor: the editor showed in jalv; screenshot $output"
