#!/usr/bin/env bash
# Time, peak memory and answer size of the request reader on hostile and
# ordinary requests: bash engine/bench/reader_memory.sh [ENGINE]
# (default build/engine/kestrova-engine). Needs GNU time (/usr/bin/time).
set -euo pipefail
cd "$(dirname "$0")/../.."
engine=${1:-build/engine/kestrova-engine}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# repeat TEXT COUNT: TEXT written COUNT times, without a separator.
repeat() { yes "$1" | head -n "$2" | tr -d '\n' || true; }

{ printf '{"variants":['; repeat '{},' 10000000; printf '{}]}'; } >"$work/variants-30MB.json"
{ printf '['; repeat '0,' 50000000; printf '0]'; } >"$work/zeros-100MB.json"
{ printf '{"salary":"'; head -c 62914560 /dev/zero | tr '\0' 9; printf '"}'; } >"$work/string-60MiB.json"
# The worst that is still read: lists of 999 zeros up to the value limit.
{ printf '{"x":['; repeat "[$(repeat '0,' 998)0]," 249; printf '[0]]}'; } >"$work/lists-under-limit.json"
{ printf '{"variants":['; repeat '{"people":[{},{}],"lots":[{},{},{},{},{},{},{},{}]},' 999; printf '{}]}'; } >"$work/variants-999.json"
{ printf '{"salary":"'; head -c 4194000 /dev/zero | tr '\0' 9; printf '"}'; } >"$work/string-4MiB.json"
cp engine/tests/households/tom.json "$work/household-tom.json"

printf '%-24s %10s %9s %12s %12s  %s\n' input bytes seconds "peak KiB" "answer bytes" answer
for file in "$work"/*.json; do
  command=(call pia)
  [[ $file == *household-* ]] && command=(clean)
  answer=$(/usr/bin/time -f '%e %M' -o "$work/time" "$engine" "${command[@]}" "$file" 2>/dev/null ||
    true)
  read -r seconds peak < <(tail -n 1 "$work/time")
  printf '%-24s %10s %9s %12s %12s  %s\n' "$(basename "$file" .json)" "$(stat -c %s "$file")" \
    "$seconds" "$peak" "${#answer}" "${answer:0:90}"
done
