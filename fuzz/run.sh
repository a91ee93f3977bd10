#!/usr/bin/env bash
# Runs every fuzz target for a fixed time on a copy of its seed corpus and
# fails when one finds a crash, a hang or a memory fault.
#   fuzz/run.sh BIN_DIR [SECONDS_PER_TARGET]
# The test command runs it briefly; for a long run, e.g. an hour a target:
#   fuzz/run.sh build-fuzz/bin 3600
# Findings (the input that failed) are left in fuzz-findings/ of the
# working folder, with the fuzzer's report.
set -u
bin=$(cd "$1" && pwd)
seconds=${2:-6}
here=$(cd "$(dirname "$0")" && pwd)
out=$(pwd)/fuzz-findings
mkdir -p "$out"
# Undefined behaviour is reported with the stack that led to it, and stops the run.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=0
for target in "$bin"/*_fuzzer; do
  name=$(basename "$target" _fuzzer)
  seeds="$here/corpus/$name"
  work=$(mktemp -d)
  [ -d "$seeds" ] && cp -r "$seeds"/. "$work"/
  echo "== $name: ${seconds}s"
  export XOL_FUZZ_ALLOW="$out:$work"
  # An input may run for a minute: a large matrix laid out under
  # AddressSanitizer on a busy machine is slow, not hung. The corpus path is
  # absolute, as the harness works in a scratch folder of its own.
  if ! "$target" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 -print_final_stats=0 \
      -artifact_prefix="$out/$name-" "$work" > "$out/$name.log" 2>&1; then
    echo "FAILED: $name (see $out/$name.log)"
    grep -E 'ERROR|SUMMARY|Test unit written' "$out/$name.log" | head -5
    failed=1
  else
    grep -E '^(#[0-9]+|Done).*(DONE|cov:)' "$out/$name.log" | tail -1
  fi
  rm -rf "$work"
done
exit $failed
