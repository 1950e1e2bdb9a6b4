#!/bin/sh
# Checks that a shared module exports exactly the given dynamic symbols (none when no symbol
# is given).
#   check_exports.sh NM MODULE [SYMBOL...]
set -u
nm=$1
module=$2
shift 2
actual=$("$nm" -D --defined-only "$module" | awk '{ print $NF }' | sort -u) || exit 1
expected=$(printf '%s\n' "$@" | sed '/^$/d' | sort -u)
if [ "$actual" != "$expected" ]; then
  echo "check_exports: $module exports:" >&2
  printf '%s\n' "$actual" >&2
  echo "check_exports: expected exactly:" >&2
  printf '%s\n' "$expected" >&2
  exit 1
fi
if [ -z "$expected" ]; then
  echo "check_exports: $module exports nothing"
else
  echo "check_exports: $module exports only: $(echo $expected)"
fi
