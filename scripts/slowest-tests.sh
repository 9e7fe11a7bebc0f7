#!/usr/bin/env bash
# Prints the slowest tests of a build's last CTest run, from CTest's own log:
#   bash scripts/slowest-tests.sh BUILD [COUNT]   (COUNT defaults to 20)
# A report only: it never fails the run that calls it.
build="${1:?usage: bash scripts/slowest-tests.sh BUILD [COUNT]}"
count="${2:-20}"
log="$build/Testing/Temporary/LastTest.log"
if [ ! -f "$log" ]; then
  echo "no CTest log in $build"
  exit 0
fi
echo "the $count slowest tests in $build:"
awk '/^[0-9]+\/[0-9]+ Test: / { name = $3 }
     /^Test time = / { printf "%8.1f s  %s\n", $4, name }' "$log" | sort -rn | head -n "$count"
exit 0
