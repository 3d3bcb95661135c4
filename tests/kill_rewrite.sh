#!/usr/bin/env bash
# A replacing run killed (SIGKILL) at random moments, by hand: ROUNDS times, a fresh copy
# of a folder is rewritten by kwerda-cli and killed at a moment drawn evenly over the
# first nine tenths of the time a whole run takes; right after each kill, before any
# other run lists the folder, every file must be the old one or the new one in full, and
# no file may stand in the tree that was not there before (a rewrite's
# ".NAME.kwerda-XXXXXX" included). The names a killed run left in its undo journal's
# staging folder are counted apart ("staged"): they are no part of the tree, and the next
# run removes them.
# Usage: tests/kill_rewrite.sh PATH/TO/kwerda-cli [FOLDER]
#   FOLDER defaults to drivers/net of the benchmark corpus (bench/corpus.sh).
# Env: ROUNDS (default 20); EXPR and REPL, the replacement (default: the word "static"
#      made longer, in most C files); WORK, the folder for the copies (default: a new one
#      in $TMPDIR, removed afterwards).
# Prints one line a round and a total; exits 1 when a file was torn or a file was left.
set -euo pipefail
KWERDA=$(readlink -f "$1")
CORPUS=${KWERDA_CORPUS:-/tmp/kwerda-corpus}
SOURCE=${2:-$(ls -d "$CORPUS"/linux-source-*_*/ 2>/dev/null | head -n 1)drivers/net}
[ -d "$SOURCE" ] || { echo "kill_rewrite: no folder $SOURCE (bench/corpus.sh builds the corpus)" >&2; exit 2; }
ROUNDS=${ROUNDS:-20}
EXPR=${EXPR:-'\bstatic\b'}
REPL=${REPL:-static_kwerda_kill}
WORK=${WORK:-$(mktemp -d "${TMPDIR:-/tmp}/kwerda-kill-XXXXXX")}
trap 'rm -rf "$WORK"' EXIT
export LC_ALL=C.UTF-8

# The digests of a tree, one "digest  path" a line, paths relative and in order.
digests() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum); }

RUN=("$KWERDA" search -q --home "$WORK/home" -d "$WORK/tree" -e "$EXPR" -r "$REPL")

cp -a "$SOURCE" "$WORK/old"
digests "$WORK/old" > "$WORK/old.sha"
# The tree as a whole run leaves it, and how long that run takes.
rm -rf "$WORK/tree" "$WORK/home"
cp -a "$WORK/old" "$WORK/tree"
start=$(date +%s%N)
"${RUN[@]}" 2>/dev/null || true
full_ns=$(($(date +%s%N) - start))
digests "$WORK/tree" > "$WORK/new.sha"
changed=$(awk 'FNR == NR {o[$2] = $1; next} $1 != o[$2] {n++} END {print n + 0}' "$WORK/old.sha" "$WORK/new.sha")
printf 'folder: %s, %d files, %d changed by a whole run of %.2f s\n' "$SOURCE" "$(wc -l < "$WORK/old.sha")" \
  "$changed" "$(echo "$full_ns / 1000000000" | bc -l)"

checked=0 torn=0 left=0 staged=0 status=0
for ((round = 1; round <= ROUNDS; round++)); do
  rm -rf "$WORK/tree" "$WORK/home"
  cp -a "$WORK/old" "$WORK/tree"
  # A moment within the first nine tenths of a whole run, so that nearly every round kills.
  delay_ns=$(( (full_ns / 1000) * 9 / 10 * (RANDOM * 32768 + RANDOM) / (32768 * 32768) * 1000 ))
  "${RUN[@]}" 2>/dev/null &
  pid=$!
  sleep "$(echo "$delay_ns / 1000000000" | bc -l)"
  kill -9 "$pid" 2>/dev/null && killed=yes || killed="no (the run had ended)"
  wait "$pid" 2>/dev/null || true
  # Looked at at once: every file old or new in full, no name that was not there.
  digests "$WORK/tree" > "$WORK/now.sha"
  files=$(wc -l < "$WORK/now.sha")
  extra=$(comm -23 <(awk '{print $2}' "$WORK/now.sha" | sort) <(awk '{print $2}' "$WORK/old.sha" | sort) | wc -l)
  missing=$(comm -13 <(awk '{print $2}' "$WORK/now.sha" | sort) <(awk '{print $2}' "$WORK/old.sha" | sort) | wc -l)
  bad=$(awk 'FNR == NR {ok[$2 " " $1] = 1; next} FILENAME == ARGV[2] {ok[$2 " " $1] = 1; next}
             !(($2 " " $1) in ok) {n++} END {print n + 0}' "$WORK/old.sha" "$WORK/new.sha" "$WORK/now.sha")
  news=$(awk 'FNR == NR {if (!seen[$2]++) o[$2] = $1; next} $1 != o[$2] {n++} END {print n + 0}' \
             "$WORK/old.sha" "$WORK/now.sha")
  if [ "$extra" -gt 0 ]; then
    (cd "$WORK/tree" && find . -name '.*.kwerda-*') | sed 's/^/  left: /'
  fi
  broken=$((bad - extra + missing))
  # No undo folder yet when the run was killed before its first rewrite.
  in_journal=$({ find "$WORK/home/undo" -path '*/staging/.kwerda-*' 2>/dev/null || true; } | wc -l)
  printf 'round %2d: killed after %6.3f s: %s; %d files checked, %d new, %d torn or gone, %d left, %d staged\n' \
    "$round" "$(echo "$delay_ns / 1000000000" | bc -l)" "$killed" "$files" "$news" "$broken" "$extra" "$in_journal"
  checked=$((checked + files))
  torn=$((torn + broken))
  left=$((left + extra))
  staged=$((staged + in_journal))
done
printf 'total: %d rounds, %d files checked, %d torn or gone, %d left, %d staged in the journal\n' "$ROUNDS" \
  "$checked" "$torn" "$left" "$staged"
[ "$torn" -eq 0 ] && [ "$left" -eq 0 ] || status=1
exit "$status"
