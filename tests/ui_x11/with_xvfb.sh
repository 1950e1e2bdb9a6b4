#!/usr/bin/env bash
# Runs a command against a private Xvfb server: takes a free display number, waits until the
# server listens, runs the command with DISPLAY set to it, and stops the server afterwards.
# Usage: with_xvfb.sh COMMAND [ARGS...]; exits with the command's status.
set -u

if [ "$#" -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 2
fi
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "with_xvfb.sh: Xvfb is not installed (Debian package xvfb)" >&2
  exit 2
fi

xvfb_pid=""
stop_server() {
  if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  xvfb_pid=""
}
trap stop_server EXIT
trap 'exit 130' INT TERM

log=$(mktemp -t zelkor-xvfb.XXXXXX)
display=""
# Parallel test runs pick numbers at the same time: a server that loses the race for a
# number exits at once, and the next number is tried.
for n in $(seq $((90 + RANDOM % 400)) 599); do
  if [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ]; then
    continue
  fi
  Xvfb ":${n}" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 200); do  # up to 20 s for a loaded machine
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
      break
    fi
    if [ -S "/tmp/.X11-unix/X${n}" ]; then
      display=":${n}"
      break
    fi
    sleep 0.1
  done
  if [ -n "$display" ]; then
    break
  fi
  stop_server
done
if [ -z "$display" ]; then
  echo "with_xvfb.sh: could not start Xvfb:" >&2
  cat "$log" >&2
  rm -f "$log"
  exit 1
fi
rm -f "$log"

DISPLAY="$display" "$@"
status=$?
stop_server
exit "$status"
