#!/usr/bin/env bash
# Times kwerda-cli against ripgrep and GNU grep on the benchmark corpus: each search of
# searches.tsv, every match printed with file and line, output through a pipe; kwerda-cli
# and rg each with their threads and with one thread. Also:
#   - the read limit: bench/read_limit (walk the tree, read every file into one buffer);
#   - kwerda-cli prints its default output, grep lines (path:line:text), as rg -n does;
#   - the output of every search checked against bench/digests/<kernel tree>.tsv (the
#     digest of kwerda-cli's list export with the corpus folder written as CORPUS): a changed
#     output fails the benchmark; a tree without a digest file gets one written;
#   - kwerda-cli --vimgrep against rg --vimgrep -uu -L, and the match messages of --json
#     against rg --json -uu -L, line for line after sorting, on the files whose lines both
#     tools end alike (no NUL, no CR): a difference fails it;
#   - the memory a record of search f costs beyond the run without matches (b);
#   - the no-match search from a cold cache, when the page cache may be dropped (root);
#   - a replacing run against rg -l -0 | xargs -0 sed -i -E on copies of the kernel tree,
#     which must come out the same;
#   - a 3 GiB generated log searched for a rare word against rg (bench/large_log.sh);
#   - the kernel tree as a git project with build output, searched with its ignore files
#     against rg's defaults (bench/ignore_files.sh; IGNORE_RUNS=0 skips it).
# Usage: bench/compare.sh PATH/TO/kwerda-cli [CORPUS_DIR]
# Env: RUNS (default 3, after one warm-up run; the tools take turns, run by run), COLD_RUNS (default 3, 0 skips them),
#      READ_LIMIT (path to the read_limit program; default beside kwerda-cli),
#      REPLACE_RUNS (default 1, 0 skips the replacing run), REPLACE_FROM, REPLACE_TO,
#      SEARCHES (the table of searches; default bench/searches.tsv),
#      LARGE_LOG, LARGE_LOG_GIB (bench/large_log.sh; LARGE_LOG_GIB=0 skips it).
# A corpus folder without the kernel tree is built first by bench/corpus.sh.
set -euo pipefail
KWERDA=$(readlink -f "$1")
CORPUS=$(readlink -f "${2:-${KWERDA_CORPUS:-/tmp/kwerda-corpus}}")
HERE=$(cd "$(dirname "$0")" && pwd)
SEARCHES=${SEARCHES:-$HERE/searches.tsv}
RUNS=${RUNS:-3}
COLD_RUNS=${COLD_RUNS:-3}
READ_LIMIT=${READ_LIMIT:-$(dirname "$KWERDA")/read_limit}

if ! ls -d "$CORPUS"/linux-source-*_*/ >/dev/null 2>&1; then
  echo "bench: building the corpus in $CORPUS (downloads Debian's linux-source)" >&2
  bash "$HERE/corpus.sh" "$CORPUS" >&2
fi
for tool in rg grep /usr/bin/time sha256sum; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (make bench installs it as root)" >&2; exit 1; }
done
TREE=$(basename "$(ls -d "$CORPUS"/linux-source-*_*/ | head -n 1)")
DIGESTS=$HERE/digests/$TREE.tsv
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kwerda-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# Runs each of the command lines given RUNS times through a pipe, in turn (one run of
# each, then the next round), so that a machine whose speed drifts slows them alike;
# prints a line "median_seconds peak_kib" for each, in the order given.
measure() {
  local cmds=("$@") i c out
  local -a times mems
  for c in "${!cmds[@]}"; do bash -c "${cmds[$c]} | cat >/dev/null" 2>/dev/null || true; done  # warm-up
  for ((i = 0; i < RUNS; i++)); do
    for c in "${!cmds[@]}"; do
      out=$( { /usr/bin/time -f '%e %M' bash -c "${cmds[$c]} 2>/dev/null | cat >/dev/null" ; } 2>&1 >/dev/null | tail -n 1)
      times[$c]+="${out% *} "
      mems[$c]+="${out#* } "
    done
  done
  for c in "${!cmds[@]}"; do
    printf '%s %s\n' "$(printf '%s\n' ${times[$c]} | median)" "$(printf '%s\n' ${mems[$c]} | sort -g | tail -n 1)"
  done
}

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

q() { printf '%q' "$1"; }

# The read limit: median of RUNS runs of the walk and the reads together.
read_limit=0
if [ -x "$READ_LIMIT" ]; then
  "$READ_LIMIT" "$CORPUS" >/dev/null
  read_limit=$(for ((i = 0; i < RUNS; i++)); do "$READ_LIMIT" "$CORPUS"; done |
               awk '{print $6 + $9}' | median)
fi

printf 'corpus: %s (%s), %s runs each, median wall seconds (peak MiB)\n' "$CORPUS" "$TREE" "$RUNS"
printf 'processors: %s; read limit (walk + read every file): %.3f s\n\n' "$(nproc)" "$read_limit"
printf '| search | kwerda-cli | kwerda-cli -j1 | rg | rg -j1 | grep -rn | kwerda/rg | kwerda -j1/rg -j1 | kwerda/grep | peak MiB kwerda/rg | output |\n'
printf '|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|\n'
status=0
declare -A mem_k records
new_digests=()
while IFS=$'\t' read -r id mode kase kpat gpat; do
  [[ -z "$id" || "$id" == \#* ]] && continue
  kflags=() gflags=(-E) rflags=()
  if [ "$mode" = plain ]; then kflags+=(-F); gflags=(-F); rflags+=(-F); fi
  if [ "$kase" = nocase ]; then kflags+=(-i); gflags+=(-i); rflags+=(-i); fi
  kbase="LC_ALL=C.UTF-8 $(q "$KWERDA") search --encoding utf-8 -d $(q "$CORPUS") ${kflags[*]} -e $(q "$kpat")"
  kcmd="$kbase"
  k1cmd="$kbase -j 1"
  rcmd="rg -uu -n --no-heading ${rflags[*]} -e $(q "$gpat") $(q "$CORPUS")"
  r1cmd="rg -j1 -uu -n --no-heading ${rflags[*]} -e $(q "$gpat") $(q "$CORPUS")"
  gcmd="LC_ALL=C grep -rn ${gflags[*]} -e $(q "$gpat") $(q "$CORPUS")"
  {
    read -r kt km
    read -r k1t k1m
    read -r rt rm
    read -r r1t r1m
    read -r gt gm
  } < <(measure "$kcmd" "$k1cmd" "$rcmd" "$r1cmd" "$gcmd")
  mem_k[$id]=$km

  # The output, with the corpus folder written as CORPUS, against the stored digest.
  digest=$( { bash -c "$kbase -f list" 2>"$WORK/summary" || true; } | sed "s|$CORPUS|CORPUS|g" | sha256sum | cut -d' ' -f1)
  records[$id]=$(grep -o '[0-9]\+' "$WORK/summary" | head -n 1 || echo 0)
  stored=$(awk -F'\t' -v id="$id" '$1 == id {print $2}' "$DIGESTS" 2>/dev/null || true)
  if [ -z "$stored" ]; then
    verdict=new; new_digests+=("$id	$digest")
  elif [ "$stored" = "$digest" ]; then
    verdict=same
  else
    verdict=DIFFERS; status=1
  fi
  awk -v id="$id" -v kt="$kt" -v km="$km" -v k1t="$k1t" -v k1m="$k1m" -v rt="$rt" -v rm="$rm" \
      -v r1t="$r1t" -v r1m="$r1m" -v gt="$gt" -v gm="$gm" -v v="$verdict" 'BEGIN {
    printf "| %s | %.2f s (%d) | %.2f s (%d) | %.2f s (%d) | %.2f s (%d) | %.2f s (%d) | %.2f | %.2f | %.2f | %.1f | %s |\n",
      id, kt, km/1024, k1t, k1m/1024, rt, rm/1024, r1t, r1m/1024, gt, gm/1024,
      (rt > 0 ? kt/rt : 0), (r1t > 0 ? k1t/r1t : 0), (gt > 0 ? kt/gt : 0), (rm > 0 ? km/rm : 0), v }'
  if [ "$id" = b ]; then b_time=$kt; b_time1=$k1t; fi
done < "$SEARCHES"

# Grep lines checked against rg: kwerda-cli --vimgrep and rg --vimgrep -uu -L (links followed
# as kwerda-cli follows them), sorted, must be the same lines, and the match messages of
# their --json the same messages, byte for byte. Files holding a NUL or a CR
# are left out: kwerda-cli ends a file's text at its first NUL and a line at a lone CR too,
# rg does neither.
rg -uu -L -l -a -0 -e '\x00' -e '\r' "$CORPUS" | tr '\0' '\n' | LC_ALL=C sort -u >"$WORK/left-out" || true
keep_lines() {  # the vimgrep lines of files not left out, sorted
  LC_ALL=C awk -v out="$WORK/left-out" 'BEGIN { while ((getline p < out) > 0) skip[p] = 1 }
    match($0, /:[0-9]+:[0-9]+:/) && !(substr($0, 1, RSTART - 1) in skip)' | LC_ALL=C sort
}
keep_json() {  # the match messages of files not left out, sorted
  LC_ALL=C awk -v out="$WORK/left-out" 'BEGIN { while ((getline p < out) > 0) skip["{\"type\":\"match\",\"data\":{\"path\":{\"text\":\"" p "\"}"] = 1 }
    /^\{"type":"match"/ && !(substr($0, 1, index($0, "},\"lines\"")) in skip)' | LC_ALL=C sort
}
printf '\nkwerda-cli --vimgrep and --json against rg --vimgrep -uu -L and rg --json -uu -L (%s files holding a NUL or a CR left out):\n' \
  "$(wc -l <"$WORK/left-out")"
while IFS=$'\t' read -r id mode kase kpat gpat; do
  [[ -z "$id" || "$id" == \#* ]] && continue
  kflags=() rflags=()
  if [ "$mode" = plain ]; then kflags+=(-F); rflags+=(-F); fi
  if [ "$kase" = nocase ]; then kflags+=(-i); rflags+=(-i); fi
  { LC_ALL=C.UTF-8 "$KWERDA" search --encoding utf-8 -d "$CORPUS" "${kflags[@]}" -e "$kpat" --vimgrep 2>/dev/null || true; } |
    keep_lines >"$WORK/k.vim"
  { rg --vimgrep -uu -L "${rflags[@]}" -e "$gpat" "$CORPUS" 2>/dev/null || true; } | keep_lines >"$WORK/r.vim"
  { LC_ALL=C.UTF-8 "$KWERDA" search --encoding utf-8 -d "$CORPUS" "${kflags[@]}" -e "$kpat" --json 2>/dev/null || true; } |
    keep_json >"$WORK/k.json"
  { rg --json -uu -L "${rflags[@]}" -e "$gpat" "$CORPUS" 2>/dev/null || true; } | keep_json >"$WORK/r.json"
  if ! cmp -s "$WORK/k.json" "$WORK/r.json"; then
    printf '  %s: JSON match messages DIFFER (kwerda-cli %s, rg %s)\n' "$id" "$(wc -l <"$WORK/k.json")" "$(wc -l <"$WORK/r.json")"
    status=1
  fi
  if cmp -s "$WORK/k.vim" "$WORK/r.vim"; then
    printf '  %s: same (%s vimgrep lines, %s JSON match messages)\n' "$id" "$(wc -l <"$WORK/k.vim")" "$(wc -l <"$WORK/k.json")"
  else
    printf '  %s: DIFFERS (kwerda-cli %s lines, rg %s); the first differences:\n' "$id" \
      "$(wc -l <"$WORK/k.vim")" "$(wc -l <"$WORK/r.vim")"
    diff "$WORK/k.vim" "$WORK/r.vim" | head -n 6 | sed 's/^/    /'
    status=1
  fi
done < "$SEARCHES"
rm -f "$WORK/k.vim" "$WORK/r.vim" "$WORK/k.json" "$WORK/r.json"

echo
if [ -n "${b_time:-}" ] && awk -v r="$read_limit" 'BEGIN {exit !(r > 0)}'; then
  awk -v k="$b_time" -v k1="$b_time1" -v r="$read_limit" 'BEGIN {
    printf "no-match search (b) / read limit: %.2f (one thread: %.2f)\n", k/r, k1/r }'
fi
# kwerda-cli follows links to folders (rg -uu does not) and lists every file under each
# name, but reads a folder it meets again only once: the files each of them reads.
printf 'files: kwerda-cli lists %s (links to folders followed, as by rg -L) and reads %s distinct ones; rg reads %s\n' \
  "$(rg -uu -L --files "$CORPUS" | wc -l)" \
  "$(rg -uu -L --files -0 "$CORPUS" | xargs -0 stat -L -c '%d %i' | sort -u | wc -l)" \
  "$(rg -uu --files "$CORPUS" | wc -l)"
if [ -n "${mem_k[f]:-}" ] && [ -n "${mem_k[b]:-}" ] && [ "${records[f]:-0}" -gt 0 ]; then
  awk -v f="${mem_k[f]}" -v b="${mem_k[b]}" -v n="${records[f]}" 'BEGIN {
    printf "search f: %d records, %.0f bytes of peak memory per record beyond search b (%.1f MiB per million)\n",
      n, (f - b) * 1024 / n, (f - b) * 1024 / n * 1e6 / 1048576 }'
fi

# The no-match search from a cold cache: the page cache dropped before each run.
if [ "$COLD_RUNS" -gt 0 ] && [ -w /proc/sys/vm/drop_caches ]; then
  bpat=$(awk -F'\t' '$1 == "b" {print $4}' "$SEARCHES")
  cold() {
    local cmd=$1 i
    for ((i = 0; i < COLD_RUNS; i++)); do
      sync; echo 3 > /proc/sys/vm/drop_caches
      { /usr/bin/time -f '%e' bash -c "$cmd 2>/dev/null | cat >/dev/null" ; } 2>&1 >/dev/null | tail -n 1
    done | median
  }
  ck=$(cold "LC_ALL=C.UTF-8 $(q "$KWERDA") search --encoding utf-8 -d $(q "$CORPUS") -F -e $(q "$bpat")")
  cr=$(cold "rg -uu -n --no-heading -F -e $(q "$bpat") $(q "$CORPUS")")
  awk -v k="$ck" -v r="$cr" -v n="$COLD_RUNS" 'BEGIN {
    printf "cold cache, search b (median of %d): kwerda-cli %.2f s, rg %.2f s, kwerda/rg %.2f\n", n, k, r, (r > 0 ? k/r : 0) }'
elif [ "$COLD_RUNS" -gt 0 ]; then
  echo "cold cache: skipped (the page cache can be dropped only as root)"
else
  echo "cold cache: skipped (COLD_RUNS=0)"
fi

# A replacing run against the pipeline a Linux user would type instead, each on its own
# fresh copy of the kernel tree (flushed to disk before the clock starts); the two trees
# must come out the same. kwerda-cli keeps its undo journal, as it does by default.
if [ "${REPLACE_RUNS:-1}" -gt 0 ]; then
  RFROM=${REPLACE_FROM:-spin_lock_irqsave}
  RTO=${REPLACE_TO:-spin_lock_irqsave_x}
  TREEDIR=$CORPUS/$TREE
  replace_once() {
    local copy=$1 cmd=$2 start
    rm -rf "$copy"; cp -a "$TREEDIR" "$copy"; sync
    start=$(date +%s.%N)
    bash -c "$cmd" >/dev/null 2>&1 || true
    awk -v a="$(date +%s.%N)" -v b="$start" 'BEGIN {print a - b}' 
  }
  kr=() sr=()
  for ((i = 0; i < ${REPLACE_RUNS:-1}; i++)); do
    kr+=("$(replace_once "$WORK/kwerda-tree" "XDG_DATA_HOME=$(q "$WORK/data") $(q "$KWERDA") search -q -d $(q "$WORK/kwerda-tree") -e $(q "$RFROM") -r $(q "$RTO")")")
    sr+=("$(replace_once "$WORK/sed-tree" "rg -l -0 -uu -e $(q "$RFROM") $(q "$WORK/sed-tree") | xargs -0 sed -i -E $(q "s/$RFROM/$RTO/g")")")
  done
  files=$(grep -rl -e "$RTO" "$WORK/kwerda-tree" | wc -l)
  if diff -r -q "$WORK/kwerda-tree" "$WORK/sed-tree" >/dev/null; then rverdict=same; else rverdict=DIFFERS; status=1; fi
  kt=$(printf '%s\n' "${kr[@]}" | median) st=$(printf '%s\n' "${sr[@]}" | median)
  awk -v k="$kt" -v s="$st" -v n="${REPLACE_RUNS:-1}" -v f="$files" -v from="$RFROM" -v to="$RTO" -v v="$rverdict" 'BEGIN {
    printf "replacing %s by %s (%d files, median of %d): kwerda-cli %.2f s (with its undo journal), rg -l -0 | xargs -0 sed -i -E %.2f s, kwerda/pipeline %.2f, trees %s\n",
      from, to, f, n, k, s, (s > 0 ? k/s : 0), v }'
  rm -rf "$WORK/kwerda-tree" "$WORK/sed-tree" "$WORK/data"
fi

# A log too large for a result record's positions, searched for a rare word.
if [ "${LARGE_LOG_GIB:-3}" -gt 0 ]; then
  echo
  RUNS=$RUNS bash "$HERE/large_log.sh" "$KWERDA" || status=1
fi

# A real project searched with its ignore files honoured, against rg's defaults.
if [ "${IGNORE_RUNS:-1}" -gt 0 ]; then
  echo
  RUNS=$RUNS bash "$HERE/ignore_files.sh" "$KWERDA" "$CORPUS/$TREE" "$WORK" || status=1
fi

if [ ${#new_digests[@]} -gt 0 ]; then
  mkdir -p "$(dirname "$DIGESTS")"
  printf '%s\n' "${new_digests[@]}" >> "$DIGESTS"
  echo "output digests written for the searches marked new: $DIGESTS"
fi
if [ "$status" -ne 0 ]; then
  echo "bench: kwerda-cli's output changed on the searches marked DIFFERS (or the replaced trees differ)" >&2
fi
exit $status
