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
  "$bin" "$build/corpus/$name" "$here/corpus/$name" -max_total_time="$seconds" -timeout=30 \
    -max_len=1024 -print_final_stats=1 -artifact_prefix="$build/findings/$name-" "$@" || status=1
done
exit $status
