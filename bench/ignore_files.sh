#!/usr/bin/env bash
# A search of a real project that honours its ignore files: a copy of the corpus's kernel
# tree made a git work tree (git init, nothing committed; the tree ships its own
# .gitignore files) with build output added where those files ignore it (copies of the
# sources of kernel/, mm/, fs/ and net/ as *.o beside them, some as *.ko, and a
# node_modules folder named in the top .gitignore; the lines Debian's package adds to
# that file are left out). kwerda-cli --ignore-files
# --skip-hidden is timed against rg with its defaults, each with its threads and with one;
# the files each would search must be the same (kwerda-cli --files against rg --files).
# The copy is made of hard links (nothing in it is written), with its symbolic links
# left out, so that both tools see one set of files (kwerda-cli follows links to
# folders, rg by default does not).
# Usage: bench/ignore_files.sh PATH/TO/kwerda-cli KERNEL_TREE WORK_DIR
# Env: RUNS (default 3, after one warm-up run). Exit status 1 when the file sets differ.
set -euo pipefail
KWERDA=$(readlink -f "$1")
TREEDIR=$(readlink -f "$2")
WORK=$3
RUNS=${RUNS:-3}
P=$WORK/project
rm -rf "$P"
cp -al "$TREEDIR" "$P"
find "$P" -type l -delete
git -C "$P" init -q
# The top .gitignore gets a line of its own (a copy replaces the hard link first), and
# loses the lines Debian's package adds to it ("/*" and "!/debian/": everything at the top
# but its packaging), which would leave the project nothing to search.
cp "$P/.gitignore" "$WORK/gitignore.top"
rm "$P/.gitignore"
{ sed '/^# Debian packaging/,$d' "$WORK/gitignore.top"; printf 'node_modules/\n'; } > "$P/.gitignore"
n=0
while IFS= read -r -d '' c; do
  n=$((n + 1))
  # --remove-destination: a name the tree had already is a hard link to the corpus.
  if [ $((n % 10)) -eq 0 ]; then o=${c%.c}.ko; else o=${c%.c}.o; fi
  cp --remove-destination "$c" "$o"
done < <(find "$P/kernel" "$P/mm" "$P/fs" "$P/net" -name '*.c' -print0)
mkdir -p "$P/node_modules"
cp -al "$TREEDIR/tools" "$P/node_modules/tools"
find "$P/node_modules" -type l -delete

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
q() { printf '%q' "$1"; }

# The same files: what kwerda-cli would search against what rg would.
LC_ALL=C.UTF-8 "$KWERDA" search --files --ignore-files --skip-hidden -d "$P" | LC_ALL=C sort > "$WORK/kwerda.files"
rg --files "$P" | LC_ALL=C sort > "$WORK/rg.files"
added=$(find "$P" \( -name '*.o' -o -name '*.ko' \) -newer "$WORK/gitignore.top" | wc -l)
if cmp -s "$WORK/kwerda.files" "$WORK/rg.files"; then
  fileset="same ($(wc -l < "$WORK/kwerda.files") files; $added build outputs and node_modules left out)"
  status=0
else
  fileset="DIFFERS: $(diff "$WORK/kwerda.files" "$WORK/rg.files" | grep -c '^[<>]') lines (<: kwerda-cli only, >: rg only):"
  fileset+=$'\n'"$(diff "$WORK/kwerda.files" "$WORK/rg.files" | grep '^[<>]' | head -n 10)"
  status=1
fi

# Searches a and b of the benchmark: many matches, and none.
run() {
  local c out i
  local -a cmds=("$@") times
  for c in "${!cmds[@]}"; do bash -c "${cmds[$c]} | cat >/dev/null" 2>/dev/null || true; done
  for ((i = 0; i < RUNS; i++)); do
    for c in "${!cmds[@]}"; do
      out=$( { /usr/bin/time -f '%e' bash -c "${cmds[$c]} 2>/dev/null | cat >/dev/null" ; } 2>&1 >/dev/null | tail -n 1)
      times[$c]+="$out "
    done
  done
  for c in "${!cmds[@]}"; do printf '%s\n' ${times[$c]} | median; done
}
printf '| project search (ignore files, hidden skipped) | kwerda-cli | kwerda-cli -j1 | rg | rg -j1 | kwerda/rg | kwerda -j1/rg -j1 |\n'
printf '|---|---:|---:|---:|---:|---:|---:|\n'
for pat in EXPORT_SYMBOL kwerda_never_there_12345; do
  k="LC_ALL=C.UTF-8 $(q "$KWERDA") search --encoding utf-8 --ignore-files --skip-hidden -d $(q "$P") -F -e $pat"
  r="rg -n --no-heading -F -e $pat $(q "$P")"
  { read -r kt; read -r k1t; read -r rt; read -r r1t; } < <(run "$k" "$k -j 1" "$r" "rg -j1 -n --no-heading -F -e $pat $(q "$P")")
  awk -v id="$pat" -v kt="$kt" -v k1t="$k1t" -v rt="$rt" -v r1t="$r1t" 'BEGIN {
    printf "| %s | %.2f s | %.2f s | %.2f s | %.2f s | %.2f | %.2f |\n", id, kt, k1t, rt, r1t,
      (rt > 0 ? kt/rt : 0), (r1t > 0 ? k1t/r1t : 0) }'
done
printf 'project file set, kwerda-cli --files against rg --files: %s\n' "$fileset"
rm -rf "$P" "$WORK/kwerda.files" "$WORK/rg.files" "$WORK/gitignore.top"
exit $status
