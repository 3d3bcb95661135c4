#!/usr/bin/env bash
# The cost of the undo journal: a replacing run over a copy of the corpus's kernel tree
# with the journal and with --no-undo (wall seconds, median of RUNS), the journal's disk,
# and the time of "kwerda-cli undo", which must give back the tree byte for byte.
# Usage: bench/undo_journal.sh PATH/TO/kwerda-cli [CORPUS_DIR]
# Env: RUNS (default 3); EXPR and REPL, the replacement (default: an identifier renamed
# in some 3,700 files); WORK, the folder for the copies (default: a new one in $TMPDIR).
set -euo pipefail
KWERDA=$(readlink -f "$1")
CORPUS=${2:-${KWERDA_CORPUS:-/tmp/kwerda-corpus}}
HERE=$(cd "$(dirname "$0")" && pwd)
RUNS=${RUNS:-3}
EXPR=${EXPR:-spin_lock_irqsave}
REPL=${REPL:-spin_lock_irqsave_x}

if ! ls -d "$CORPUS"/linux-source-*_*/ >/dev/null 2>&1; then
  echo "bench: building the corpus in $CORPUS (downloads Debian's linux-source)" >&2
  bash "$HERE/corpus.sh" "$CORPUS" >&2
fi
TREE=$(ls -d "$CORPUS"/linux-source-*_*/ | head -n 1)
TREE=${TREE%/}
WORK=${WORK:-$(mktemp -d "${TMPDIR:-/tmp}/kwerda-bench-undo-XXXXXX")}
trap 'rm -rf "$WORK"' EXIT
export XDG_DATA_HOME=$WORK/data

# Seconds of one replacing run over a fresh copy; extra options after the copy's name.
run() {
  local copy=$WORK/tree
  rm -rf "$copy" "$XDG_DATA_HOME"
  cp -a "$TREE" "$copy"
  sync
  local start end
  start=$(date +%s.%N)
  "$KWERDA" search -q -d "$copy" -e "$EXPR" -r "$REPL" "$@" 2>/dev/null || true
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

plain=() journal=()
for ((i = 0; i < RUNS; i++)); do
  plain+=("$(run --no-undo)")
  journal+=("$(run)")
done
# The last run's journal: its files and disk, and an undo that restores the tree.
files=$("$KWERDA" undo --list | cut -f3)
disk=$(du -sk "$XDG_DATA_HOME" | cut -f1)
tree=$(du -sk "$TREE" | cut -f1)
start=$(date +%s.%N)
"$KWERDA" undo >/dev/null 2>&1
undo=$(echo "$(date +%s.%N) - $start" | bc)
if diff -r -q "$TREE" "$WORK/tree" >/dev/null; then same=yes; else same=NO; fi

p=$(printf '%s\n' "${plain[@]}" | median)
j=$(printf '%s\n' "${journal[@]}" | median)
printf 'replacing "%s" by "%s" (%s) in %s (%s KiB), median of %s runs\n' "$EXPR" "$REPL" "$files" "$TREE" "$tree" "$RUNS"
printf '| | seconds |\n|---|---|\n'
printf '| run with --no-undo | %.2f |\n' "$p"
printf '| run with the journal | %.2f (+%.2f, %.0f%%) |\n' "$j" "$(echo "$j - $p" | bc)" "$(echo "($j - $p) * 100 / $p" | bc -l)"
printf '| kwerda-cli undo | %.2f |\n' "$undo"
printf 'journal on disk: %s KiB; tree after undo equal to the original (diff -r): %s\n' "$disk" "$same"
[ "$same" = yes ]
