#!/usr/bin/env bash
# Times kwerda-cli against ripgrep and GNU grep on the benchmark corpus: each search of
# searches.tsv, every match printed with file and line, output through a pipe.
# Usage: bench/compare.sh PATH/TO/kwerda-cli [CORPUS_DIR]
# Env: RUNS (default 3, after one warm-up run).
set -euo pipefail
KWERDA=$(readlink -f "$1")
CORPUS=${2:-${KWERDA_CORPUS:-/tmp/kwerda-corpus}}
HERE=$(cd "$(dirname "$0")" && pwd)
SHARED=$(cd "$HERE/../../shared/bench" 2>/dev/null && pwd || true)
SEARCHES=${SEARCHES:-$SHARED/searches.tsv}
RUNS=${RUNS:-3}

if ! ls -d "$CORPUS"/linux-source-*_*/ >/dev/null 2>&1; then
  echo "bench: building the corpus in $CORPUS (downloads Debian's linux-source)" >&2
  bash "$SHARED/corpus.sh" "$CORPUS" >&2
fi
for tool in rg grep /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (make bench installs it as root)" >&2; exit 1; }
done

# Runs one command line RUNS times through a pipe; prints "median_seconds peak_kib".
measure() {
  local cmd=$1 times=() mems=() i out
  bash -c "$cmd | cat >/dev/null" || true  # warm-up
  for ((i = 0; i < RUNS; i++)); do
    out=$( { /usr/bin/time -f '%e %M' bash -c "$cmd | cat >/dev/null" ; } 2>&1 >/dev/null | tail -n 1)
    times+=("${out% *}")
    mems+=("${out#* }")
  done
  local med mem
  med=$(printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  mem=$(printf '%s\n' "${mems[@]}" | sort -g | tail -n 1)
  echo "$med $mem"
}

q() { printf '%q' "$1"; }

printf 'corpus: %s, %s runs each, median wall seconds (peak MiB)\n\n' "$CORPUS" "$RUNS"
printf '| search | kwerda-cli | rg | rg -j1 | grep -rn | kwerda/grep | kwerda/rg | kwerda/rg -j1 |\n'
printf '|---|---:|---:|---:|---:|---:|---:|---:|\n'
while IFS=$'\t' read -r id mode kase kpat gpat; do
  [[ -z "$id" || "$id" == \#* ]] && continue
  kflags=() gflags=(-E) rflags=()
  if [ "$mode" = plain ]; then kflags+=(-F); gflags=(-F); rflags+=(-F); fi
  if [ "$kase" = nocase ]; then kflags+=(-i); gflags+=(-i); rflags+=(-i); fi
  kcmd="LC_ALL=C.UTF-8 $(q "$KWERDA") search --encoding utf-8 -d $(q "$CORPUS") ${kflags[*]} -e $(q "$kpat")"
  rcmd="rg -uu -n --no-heading ${rflags[*]} -e $(q "$gpat") $(q "$CORPUS")"
  r1cmd="rg -j1 -uu -n --no-heading ${rflags[*]} -e $(q "$gpat") $(q "$CORPUS")"
  gcmd="LC_ALL=C grep -rn ${gflags[*]} -e $(q "$gpat") $(q "$CORPUS")"
  read -r kt km < <(measure "$kcmd")
  read -r rt rm < <(measure "$rcmd")
  read -r r1t r1m < <(measure "$r1cmd")
  read -r gt gm < <(measure "$gcmd")
  awk -v id="$id" -v kt="$kt" -v km="$km" -v rt="$rt" -v rm="$rm" -v r1t="$r1t" -v r1m="$r1m" \
      -v gt="$gt" -v gm="$gm" 'BEGIN {
    printf "| %s | %.2f s (%d) | %.2f s (%d) | %.2f s (%d) | %.2f s (%d) | %.2f | %.2f | %.2f |\n",
      id, kt, km/1024, rt, rm/1024, r1t, r1m/1024, gt, gm/1024,
      (gt > 0 ? kt/gt : 0), (rt > 0 ? kt/rt : 0), (r1t > 0 ? kt/r1t : 0) }'
done < "$SEARCHES"
