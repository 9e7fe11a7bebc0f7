#!/usr/bin/env bash
# The engine command line: answers, exit statuses and usage errors.
set -u
engine=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

# check NAME WANT_STATUS WANT_PATTERN COMMAND... (standard input from $stdin); the
# pattern is a shell pattern, so literal brackets are written \[ and \].
check() {
  local name=$1 want_status=$2 want_out=$3
  shift 3
  local out status
  out=$(printf '%s' "${stdin-}" | env ${KESTROVA_PASSPHRASE+KESTROVA_PASSPHRASE="$KESTROVA_PASSPHRASE"} "$@" 2>"$work/err")
  status=$?
  last_out=$out
  if [[ $status == "$want_status" && $out == $want_out ]]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL $name: status $status, output: $out $(cat "$work/err")"
  fi
}

printf '{"salary": 60000, "years": 35}' >"$work/pia.json"
printf '{"salary": 60000, "salary": 1}' >"$work/dup.json"

stdin='{"salary": 250000}' check "pia from standard input" 0 '{"pia":4369.4}' "$engine" call pia
stdin='' check "pia from a file" 0 '{"pia":2345.8}' "$engine" call pia "$work/pia.json"
stdin='{}' check "states" 0 '\[{"code":"AL",*"code":"WY",*}\]' "$engine" call states
stdin='{}' check "law" 0 '{"add65":\[2050.0,1650.0\],*"year":2026}' "$engine" call law
stdin='{}' check "unknown request" 1 '{"error":"Unknown request: Plan"}' "$engine" call Plan
stdin='{"effort": "quick", "household": {"married": false, "people": [{"pretax": 300000}]}}' \
  check "plan" 0 '{"action":{*"strategies":\[{*"key":"best"*"verify":{*"ok":true*}' "$engine" call plan
stdin='{"history": 1929, "household": {"married": false, "people": [{"pretax": 300000}]}}' \
  check "simulate from 1929" 0 '{"outcome":{*"years":\[{"aca_credit"*' "$engine" simulate
stdin='{"year": 2020}' check "forms outside the plan" 1 \
  '{"error":"That year isn'"'"'t in the plan."}' "$engine" call forms
stdin='' check "duplicate key" 1 \
  '{"error":"Couldn'"'"'t read the input: duplicate field `salary` at line 1 column 26"}' \
  "$engine" call pia "$work/dup.json"
stdin='{"year": 2030.5}' check "fraction in an integer field" 1 \
  '{"error":"Couldn'"'"'t read the input: invalid type: floating point `2030.5`, expected a 32-bit integer at line 1 column 15"}' \
  "$engine" call law
stdin='' check "missing file" 1 '{"error":"Couldn'"'"'t read the input: the file can'"'"'t be opened."}' \
  "$engine" call pia "$work/absent.json"
stdin='{"people": [{}], "state": "ny", "taxable": 1000}' check "clean" 0 \
  '{"household":{*"married":false,*"state":"NY"*},"lots":\[{"basis":*,"er":0.0,"nostep":false,"old":false,"short":false,"value":300.0},*\]}' \
  "$engine" clean
stdin='{"people": 1}' check "clean refuses a wrong type" 1 '{"error":"Couldn'"'"'t read the input: invalid type: integer `1`, expected an array at line 1 column 12"}' "$engine" clean
stdin='{"joint": true, "seniors": 2, "social_security": 48000, "ira": 60000, "ira_taxable": 60000,
  "taxable_interest": 5000, "ordinary_dividends": 12000, "qualified_dividends": 10000, "lt_gain": 20000}' \
  check "fed worked year" 0 '{"aca_magi":145000.0,*"l15":90300.0,"l16":6743.0,*"l24":6743.0,*"l6b":40800.0,*"ordinary_ti":60300.0,*"rate":0.12,*"used_qdw":true,"used_sdw":false}' \
  "$engine" fed
stdin='{"law": {"price": "x"}}' check "fed refuses a wrong type" 1 \
  '{"error":"Couldn'"'"'t read the input: invalid type: string \\"x\\", expected a number at line 1 column 21"}' "$engine" fed
stdin='' check "fed with too many files" 2 '' "$engine" fed a b
stdin='{"state": "ny", "joint": true, "age": [67, 67], "alive": [true, true], "agi": 137800,
  "taxable_ss": 40800, "social_security": 48000, "ira": [60000, 0]}' \
  check "state worked year" 0 \
  '{"local":0.0,"rate":0.054,"ret_excluded":20000.0,"ss_excluded":40800.0,"tax":3159.0,"taxable":60950.0}' \
  "$engine" state
stdin='{"state": 1}' check "state refuses a wrong type" 1 \
  '{"error":"Couldn'"'"'t read the input: invalid type: integer `1`, expected a string at line 1 column 11"}' \
  "$engine" state
stdin='{"household": {"married": false, "people": [{"birth_year": 1960, "live_to": 70}]}, "plan": null}' \
  check "simulate" 0 '{"outcome":{*"years":5},"scenarios":\[{"death":\[2030,null\],"weight":1.0}\],"steps":5,"years":\[{*"year":2026}*\]}' \
  "$engine" simulate
stdin='{"household": {"married": false, "people": [{"birth_year": 1950, "live_to": 80, "pretax": 300000, "pia": 2000}]}, "effort": "quick"}' \
  check "optimize" 0 '{"named":\[{"key":"nothing",*"key":"fill24",*\],"plan":{"claim":*},"score":*,"steps":*}' \
  "$engine" optimize
stdin='{"household": {"state": "NY"}}' KESTROVA_PASSPHRASE='correct horse' check "seal" 0 \
  'SELVANE-1
{"kdf":"argon2id","m":65536,"t":3,"p":1,"salt":"*","nonce":"*"}
*' "$engine" seal
printf '%s\n' "$last_out" >"$work/plan.selvane"
stdin='' KESTROVA_PASSPHRASE='correct horse' check "open" 0 '{"household": {"state": "NY"}}' \
  "$engine" open "$work/plan.selvane"
stdin='' KESTROVA_PASSPHRASE='wrong horse' check "open with another passphrase" 1 '' \
  "$engine" open "$work/plan.selvane"
stdin='x' check "seal without a passphrase" 2 '' "$engine" seal
stdin='' check "help" 0 'kestrova-engine: *' "$engine" --help
stdin='' check "no subcommand" 2 '' "$engine"
stdin='' check "call without a method" 2 '' "$engine" call
stdin='' check "too many files" 2 '' "$engine" call pia a b
stdin='' check "unknown subcommand" 2 '' "$engine" plan

echo "cli: $passed passed, $failed failed"
[[ $failed == 0 ]]
