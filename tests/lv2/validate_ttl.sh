#!/bin/sh
# Validates TTL files against the installed LV2 vocabularies with lv2_validate (sord_validate
# underneath) and fails on any error or warning it reports.
#   validate_ttl.sh LV2_VALIDATE FILE.ttl...
set -u
validate=$1
shift
report=$("$validate" "$@" 2>&1)
status=$?
printf '%s\n' "$report"
if [ "$status" -ne 0 ]; then
  echo "validate_ttl: $validate exited with $status" >&2
  exit 1
fi
if printf '%s\n' "$report" | grep -Eq '^(error|warning):'; then
  echo "validate_ttl: the validator reported problems" >&2
  exit 1
fi
if ! printf '%s\n' "$report" | grep -Eq '^Found 0 errors'; then
  echo "validate_ttl: no clean summary from the validator" >&2
  exit 1
fi
