#!/usr/bin/env bash
# A log too large for a result record's 32-bit positions: LARGE_LOG_GIB GiB of log lines
# (default 3), written once to LARGE_LOG and kept for the next runs, with a rare word on
# five of its lines, searched for that word by kwerda-cli in grep lines and by rg -n, each
# through a pipe: median time, median processor time and peak memory of each. kwerda-cli reads such a file in
# parts, so its memory stays near a part's size whatever the file's. The two outputs
# (path:line:text) must be the same lines.
# Usage: bench/large_log.sh PATH/TO/kwerda-cli
# Env: RUNS (default 3, after one warm-up run), LARGE_LOG (default
#      /tmp/kwerda-large-log/app.log), LARGE_LOG_GIB. Exit status 1 when the outputs differ.
set -euo pipefail
KWERDA=$(readlink -f "$1")
RUNS=${RUNS:-3}
LARGE_LOG=${LARGE_LOG:-${TMPDIR:-/tmp}/kwerda-large-log/app.log}
LARGE_LOG_GIB=${LARGE_LOG_GIB:-3}
WORD=deadlock

want=$((LARGE_LOG_GIB << 30))
if [ "$(stat -c %s "$LARGE_LOG" 2>/dev/null || echo 0)" -lt "$want" ]; then
  echo "bench: writing a ${LARGE_LOG_GIB} GiB log to $LARGE_LOG (once)" >&2
  mkdir -p "$(dirname "$LARGE_LOG")"
  # 16 MiB of varied lines, repeated, with the rare word on five lines between them.
  awk 'BEGIN {
    srand(7); split("INFO INFO INFO INFO DEBUG DEBUG WARN ERROR", lv, " ");
    split("GET POST GET PUT GET DELETE", mt, " ");
    split("/api/v1/items /api/v1/users /api/v2/orders /health /api/v1/items/search /static/app.js", pa, " ");
    split("200 200 200 201 204 304 400 404 500", st, " ");
    n = 0;
    while (n < 16777216) {
      line = sprintf("2026-12-%02d %02d:%02d:%02d.%03d %-5s [worker-%d] %s %s status=%s bytes=%d duration_ms=%d request_id=%08x",
        1 + int(rand() * 28), int(rand() * 24), int(rand() * 60), int(rand() * 60), int(rand() * 1000),
        lv[1 + int(rand() * 8)], int(rand() * 16), mt[1 + int(rand() * 6)], pa[1 + int(rand() * 6)],
        st[1 + int(rand() * 9)], int(rand() * 90000), int(rand() * 900), int(rand() * 4294967295));
      print line; n += length(line) + 1;
    } }' >"$LARGE_LOG.block"
  : >"$LARGE_LOG.tmp"
  blocks=$(( (want + (16 << 20) - 1) / (16 << 20) ))
  for ((i = 0; i < blocks; i++)); do
    cat "$LARGE_LOG.block" >>"$LARGE_LOG.tmp"
    if (( i % (blocks / 5) == blocks / 10 )); then
      echo "2026-12-13 04:17:52.311 ERROR [worker-3] lock order inversion: $WORD detected on /api/v1/items, block $i" >>"$LARGE_LOG.tmp"
    fi
  done
  rm -f "$LARGE_LOG.block"
  mv "$LARGE_LOG.tmp" "$LARGE_LOG"
fi

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
q() { printf '%q' "$1"; }
# Runs the command lines in turn RUNS times (after a warm-up run of each) through a pipe;
# prints "median_seconds median_cpu_seconds peak_kib" for each (processor time, user and
# system, tells more than the clock on a machine that others share).
measure() {
  local cmds=("$@") i c out
  local -a times cpus mems
  for c in "${!cmds[@]}"; do bash -c "${cmds[$c]} | cat >/dev/null" 2>/dev/null || true; done
  for ((i = 0; i < RUNS; i++)); do
    for c in "${!cmds[@]}"; do
      out=$( { /usr/bin/time -f '%e %U %S %M' bash -c "${cmds[$c]} 2>/dev/null | cat >/dev/null" ; } 2>&1 >/dev/null | tail -n 1)
      read -r e u s m <<<"$out"
      times[$c]+="$e "
      cpus[$c]+="$(awk -v u="$u" -v s="$s" 'BEGIN {print u + s}') "
      mems[$c]+="$m "
    done
  done
  for c in "${!cmds[@]}"; do
    printf '%s %s %s\n' "$(printf '%s\n' ${times[$c]} | median)" "$(printf '%s\n' ${cpus[$c]} | median)" \
      "$(printf '%s\n' ${mems[$c]} | sort -g | tail -n 1)"
  done
}

DIR=$(dirname "$LARGE_LOG")
kcmd="LC_ALL=C.UTF-8 $(q "$KWERDA") search --encoding utf-8 -d $(q "$DIR") -e $WORD"
rcmd="rg -uu -n --no-heading -e $WORD $(q "$DIR")"
{ read -r kt kc km; read -r rt rc rm; } < <(measure "$kcmd" "$rcmd")
status=0
if cmp -s <(bash -c "$kcmd" 2>/dev/null) <(bash -c "$rcmd" 2>/dev/null); then verdict=same; else verdict=DIFFERS; status=1; fi
printf '| %.1f GiB log, a word on %s lines | kwerda-cli | rg -n | kwerda/rg | processor s kwerda-cli / rg | peak MiB kwerda-cli | peak MiB rg | output |\n' \
  "$(awk -v s="$(stat -c %s "$LARGE_LOG")" 'BEGIN {print s / 2^30}')" "$(bash -c "$rcmd" 2>/dev/null | wc -l)"
printf '|---|---:|---:|---:|---:|---:|---:|---|\n'
awk -v w="$WORD" -v kt="$kt" -v kc="$kc" -v km="$km" -v rt="$rt" -v rc="$rc" -v rm="$rm" -v v="$verdict" 'BEGIN {
  printf "| %s | %.2f s | %.2f s | %.2f | %.2f / %.2f = %.2f | %.1f | %.1f | %s |\n", w, kt, rt, (rt > 0 ? kt/rt : 0),
    kc, rc, (rc > 0 ? kc/rc : 0), km/1024, rm/1024, v }'
exit $status
