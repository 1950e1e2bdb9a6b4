#!/bin/sh
# Checks what a shared module shows the dynamic loader: it exports exactly the given dynamic
# symbols (none when no symbol is given); with --readelf, none of its needed libraries
# (readelf -d NEEDED) starts with a name given with --not-needed; and no symbol of its symbol
# table (nm -C, local ones included) names a class given with --no-code-of.
#   check_exports.sh [--readelf READELF] [--not-needed LIBRARY]... [--no-code-of CLASS]...
#                    NM MODULE [SYMBOL...]
set -u
readelf=
not_needed=
no_code_of=
while [ $# -gt 0 ]; do
  case $1 in
    --readelf) readelf=$2; shift 2 ;;
    --not-needed) not_needed="$not_needed $2"; shift 2 ;;
    --no-code-of) no_code_of="$no_code_of $2"; shift 2 ;;
    *) break ;;
  esac
done
nm=$1
module=$2
shift 2
failed=0

actual=$("$nm" -D --defined-only "$module" | awk '{ print $NF }' | sort -u) || exit 1
expected=$(printf '%s\n' "$@" | sed '/^$/d' | sort -u)
if [ "$actual" != "$expected" ]; then
  echo "check_exports: $module exports:" >&2
  printf '%s\n' "$actual" >&2
  echo "check_exports: expected exactly:" >&2
  printf '%s\n' "$expected" >&2
  failed=1
elif [ -z "$expected" ]; then
  echo "check_exports: $module exports nothing"
else
  echo "check_exports: $module exports only: $(echo $expected)"
fi

if [ -n "$not_needed" ]; then
  [ -n "$readelf" ] || { echo "check_exports: --not-needed needs --readelf" >&2; exit 2; }
  needed=$("$readelf" -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p') || exit 1
  echo "check_exports: $module needs: $(echo $needed)"
  for library in $not_needed; do
    if printf '%s\n' "$needed" | grep -q "^$library"; then
      echo "check_exports: $module needs $(printf '%s\n' "$needed" | grep "^$library")" >&2
      failed=1
    fi
  done
fi

for class in $no_code_of; do
  # Code of the class: its members, constructors and vtable (the class name followed by ::,
  # or the vtable's name); a mere mention in another symbol's signature is no code of it.
  code=$("$nm" -C "$module" | grep -E "(^| )(vtable for |typeinfo for )?$class(::| *$)") || true
  if [ -n "$code" ]; then
    echo "check_exports: $module holds code of $class:" >&2
    printf '%s\n' "$code" | head -n 5 >&2
    failed=1
  else
    echo "check_exports: $module holds no code of $class"
  fi
done
exit $failed
