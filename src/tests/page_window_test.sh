#!/usr/bin/env bash
# The real page in the real window under Xvfb: page_window_driver.js opens the
# sample "tom", opens the Form 1040 proof while the full plan is worked out,
# waits for the full plan, seals it into a file and reads a
# Form 1040 PDF dropped on the documents' drop box; the test
# build saves it into OUT/saved/ and writes report.json and a screenshot
# (window.png). The sealed file must open again with the driver's passphrase,
# and the first screen must come soon after the page starts (its time from
# the program's start is printed).
#   page_window_test.sh KESTROVA_TEST_PAGE_HOST KESTROVA_ENGINE OUT
set -euo pipefail
host=$1
engine=$2
out=$(realpath -m "$3")
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$out"
mkdir -p "$out/open" "$out/home" "$out/drop"
# The return the driver lets go on the documents' drop box, and an encrypted one.
node "$here/../../web/tests/docs_fixtures.mjs" "$out/fixtures" >/dev/null
cp "$out/fixtures/f1040-2025-joint-fillable.pdf" "$out/fixtures/locked.pdf" "$out/drop/"
source "$here/window_run.sh"
run_window 270 "$host" "$here/page_window_driver.js" "$out"
late=0
node -e '
  const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  for (const c of r.page.checks) console.log(`${c.ok ? "ok" : "not ok"} - ${c.name}${c.ok ? "" : ": " + c.detail}`);
  const t = r.page.timings;
  console.log(`first screen ${t.first_screen_ms} ms after navigation start` +
    `${t.first_screen_exact ? "" : " (seen late)"}, ${Math.round(r.launch_to_first_screen_ms) || "?"} ms after launch; ` +
    `sample: quick plan ${t.sample_to_quick_ms} ms, full plan ${t.sample_to_full_ms} ms; ` +
    `Form 1040 proof during the full plan ${t.proof_during_full_ms} ms (its question alone ${t.forms_during_full_ms} ms); ` +
    `sealing ${t.seal_ms} ms; ` +
    `dropped return to its card ${t.drop_to_card_ms} ms`);
  const kib = r.memory.processes_kib;
  console.log(`resident memory ${Math.round(r.memory.total_kib / 1024)} MiB ` +
    `(proportional ${Math.round(r.memory.proportional_kib / 1024)} MiB): ` +
    Object.entries(kib).map(([p, k]) => `${p} ${Math.round(k / 1024)} MiB`).join(", "));
  // The page draws its first screen as soon as it has loaded, without
  // waiting for the engine: timed from the navigation, since the webview
  // starting its processes before it varies most on a busy machine. The
  // bound is loose, but below a wait of seconds for the engine.
  if (!(t.first_screen_exact && t.first_screen_ms < 2500)) {
    console.log(`not ok - the first screen took ${t.first_screen_ms} ms from the navigation start (at most 2500)`);
    process.exitCode = 1;
  }
' "$out/report.json" || late=1
if [[ $status -ne 0 ]]; then
  echo "the test host ended with status $status; its output:"
  cat "$out/host.log"
  exit 1
fi
[[ -s $out/window.png ]] || { echo "no screenshot"; exit 1; }
echo "screenshot: $out/window.png"

shopt -s nullglob
files=("$out"/saved/Kestrova\ *.selvane)
[[ ${#files[@]} -eq 1 ]] || { echo "expected one saved Kestrova *.selvane file:"; ls -l "$out/saved"; exit 1; }
file=${files[0]}
# A sealed file: the format tag, the header, the sealed body.
[[ $(sed -n 1p "$file") == SELVANE-1 ]] || { echo "$file: not a sealed file"; head -c 200 "$file"; exit 1; }
[[ $(sed -n 2p "$file") == '{"kdf":"argon2id",'* ]] || { echo "$file: no Argon2id header"; exit 1; }
plain=$(KESTROVA_PASSPHRASE="Tom's test passphrase 2026" "$engine" open "$file") || {
  echo "$file does not open with the driver's passphrase (above)"
  exit 1
}
node -e '
  const doc = JSON.parse(process.argv[1]);
  const ok = doc.v === 1 && doc.app === "moravel" && /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/.test(doc.saved) &&
    doc.household && doc.household.ui && doc.household.ui.sample === true;
  if (!ok) { console.log("the sealed content is not the sample household: " + process.argv[1].slice(0, 300)); process.exit(1); }
  console.log(`sealed: ${process.argv[2]} (${doc.household.people.length} people, saved ${doc.saved})`);
' "$plain" "$(basename "$file")"
[[ $late -eq 0 ]] || { echo "the first screen came too late (above)"; exit 1; }

