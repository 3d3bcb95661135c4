#!/bin/bash
# Runs the engine's threads under ThreadSanitizer: the run tests of a build made with
# KWERDA_TSAN=ON, then kwerda-cli over a corpus with 2 and 4 threads (a search in each
# output form that reads lines, and a replacing run on a copy of one folder).
# Usage: tests/tsan.sh BUILD_DIR [CORPUS]
set -euo pipefail
build=$1
corpus=${2:-/tmp/kwerda-corpus}
cli=$build/bin/kwerda-cli
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

# Kill and full-disk tests run children that are stopped on purpose; they test files,
# not threads, and take long under the sanitizer.
"$build/bin/kwerda_core_tests" \
  --gtest_filter='Run*:*CancelTest*:RunSummary*:SearchEvents*:*FileFailureTest*:*MatchPlaceTest*:*SearchExactness*:*SavedExactnessTest*:*LineBreak*:RewriteBatch*:StagedRewrites*:*ChangedFileTest*:Journal*:Exclusions*:IgnoreFiles*:Progress*:Cli*:*CliPrints*:*PrinterBytes*:UndoCli*:*DryRun*:LargeInputs*' \
  --gtest_brief=1

if [ ! -d "$corpus" ]; then
  echo "tsan: no corpus at $corpus; the run over it was skipped (bash bench/corpus.sh $corpus)" >&2
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for j in 2 4; do
  for form in "-f grep" "--json" "-f list" "--vimgrep -C 2" "-c"; do
    # shellcheck disable=SC2086
    "$cli" search -j "$j" $form -d "$corpus" -m '*' -e 'mutex_lock\(' >/dev/null
  done
  "$cli" search -j "$j" -f grep -d "$corpus" -m '*.c' -e '[A-Z]{2,}_[A-Z]{2,}_[0-9]+' >/dev/null
  echo "tsan: kwerda-cli -j$j over $corpus: clean"
done
src=$(find "$corpus" -maxdepth 3 -type d -name net | head -1)
[ -n "$src" ] || src=$corpus/generated
cp -r "$src" "$work/tree"
for j in 2 4; do
  "$cli" search -j "$j" -d "$work/tree" -m '*' -e 'struct' -r 'struct ' --no-undo >/dev/null
  echo "tsan: replacing run -j$j over a copy of $src: clean"
done
