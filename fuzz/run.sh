#!/usr/bin/env bash
# Runs every fuzz target of BIN (fuzz_<name>) for SECONDS each, one after the other.
# New inputs go to BUILD/corpus/<name>, findings to BUILD/findings/; the seed corpus of
# the repository (fuzz/corpus/<name>) is read, never written.
# Usage: fuzz/run.sh BUILD SECONDS [libFuzzer options...]
set -euo pipefail
build=$1
seconds=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
status=0
for bin in "$build"/bin/fuzz_*; do
  name=${bin##*/fuzz_}
  mkdir -p "$build/corpus/$name" "$build/findings"
  echo "fuzz: $name for ${seconds}s" >&2
  # Room for a few whole records of a results file, and for a language file.
  case $name in
    results_file) max_len=4200 ;;
    language_file) max_len=4096 ;;
    *) max_len=1024 ;;
  esac
  "$bin" "$build/corpus/$name" "$here/corpus/$name" -max_total_time="$seconds" -timeout=30 \
    -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$build/findings/$name-" "$@" || status=1
done
exit $status
