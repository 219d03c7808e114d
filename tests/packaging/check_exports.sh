#!/usr/bin/env bash
# Compares the names a built library exports with the expected list.
# Usage: check_exports.sh LIBRARY EXPECTED_LIST
set -euo pipefail
lib=$1
expected=$2
case "$lib" in
  *.dll) actual=$(objdump -p "$lib" | awk '/\[Ordinal\/Name Pointer\] Table/{t=1;next} t&&NF==0{t=0} t{print $NF}' | sort) ;;
  *) actual=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | sort) ;;
esac
if ! diff <(sort "$expected") <(echo "$actual"); then
  echo "exported names differ from $expected (< expected, > exported)" >&2
  exit 1
fi
echo "exports match: $(echo "$actual" | wc -l) names"
