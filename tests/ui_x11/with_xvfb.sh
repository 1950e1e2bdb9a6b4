#!/usr/bin/env bash
# Runs a command against a private Xvfb server: the server picks a free display number itself
# (-displayfd) and reports it once it accepts connections; the command then runs with DISPLAY
# set to it, and the server is stopped afterwards.
# Usage: with_xvfb.sh COMMAND [ARGS...]; exits with the command's status.
#
# No number is chosen here: parallel test jobs, and test runs of other clones on the same
# machine, would race for one. The server claims its number with the X lock file, so two
# servers never share one, and its report comes only once it listens.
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
work=$(mktemp -d -t zelkor-xvfb.XXXXXX)
stop_server() {
  if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  xvfb_pid=""
  rm -rf "$work"
}
trap stop_server EXIT
trap 'exit 130' INT TERM

# The server writes its display number and a newline to the pipe when it is ready; if it
# fails, it exits and the read sees the end of the pipe instead.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
  3>"$work/display" >"$work/log" 2>&1 &
xvfb_pid=$!
number=""
read -r number <"$work/display"
if ! [[ "$number" =~ ^[0-9]+$ ]]; then
  echo "with_xvfb.sh: could not start Xvfb:" >&2
  cat "$work/log" >&2
  exit 1
fi

DISPLAY=":${number}" "$@"
status=$?
stop_server
exit "$status"
