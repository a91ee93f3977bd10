#!/usr/bin/env bash
# Runs every fuzz target for a fixed time on a copy of its seed corpus and
# fails when one finds a crash, a hang or a memory fault.
#   fuzz/run.sh BIN_DIR [SECONDS_PER_TARGET [PARALLEL_RUNS]]
# The test command runs it briefly, as many targets at once as there are
# cores; for a long run, e.g. an hour a target, one at a time:
#   fuzz/run.sh build-fuzz/bin 3600
# Findings (the input that failed) are left in fuzz-findings/ of the
# working folder, with the fuzzer's report.
set -u
bin=$(cd "$1" && pwd)
seconds=${2:-6}
parallel=${3:-1}
here=$(cd "$(dirname "$0")" && pwd)
out=$(pwd)/fuzz-findings
mkdir -p "$out"
# Undefined behaviour is reported with the stack that led to it, and stops the run.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
summaries=$(mktemp -d)
trap 'rm -rf "$summaries"' EXIT

# Runs one target and writes what it found to $summaries/NAME: its summary
# line, and a last line "failed" when the run failed.
run_target() {
  local target=$1 name work
  name=$(basename "$target" _fuzzer)
  local seeds="$here/corpus/$name" summary="$summaries/$name"
  work=$(mktemp -d)
  [ -d "$seeds" ] && cp -r "$seeds"/. "$work"/
  # The C programs of the script tests seed the C-script target as well.
  if [ "$name" = c_script ]; then
    for program in "$here"/../tests/pico/scripts/*/prog.c; do
      cp "$program" "$work/$(basename "$(dirname "$program")").c"
    done
  fi
  echo "== $name: ${seconds}s" > "$summary"
  # An input may run for a minute: a large matrix laid out under
  # AddressSanitizer on a busy machine is slow, not hung. The corpus path is
  # absolute, as the harness works in a scratch folder of its own.
  if ! XOL_FUZZ_ALLOW="$out:$work" "$target" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 \
      -print_final_stats=0 -artifact_prefix="$out/$name-" "$work" > "$out/$name.log" 2>&1; then
    echo "FAILED: $name (see $out/$name.log)" >> "$summary"
    grep -E 'ERROR|SUMMARY|Test unit written' "$out/$name.log" | head -5 >> "$summary"
    echo failed >> "$summary"
  else
    grep -E '^(#[0-9]+|Done).*(DONE|cov:)' "$out/$name.log" | tail -1 >> "$summary"
  fi
  rm -rf "$work"
}

# The targets run PARALLEL at a time; their summaries are printed in order.
running=0
for target in "$bin"/*_fuzzer; do
  if [ "$running" -ge "$parallel" ]; then
    wait -n
    running=$((running - 1))
  fi
  run_target "$target" &
  running=$((running + 1))
done
wait
failed=0
for target in "$bin"/*_fuzzer; do
  summary="$summaries/$(basename "$target" _fuzzer)"
  if [ ! -f "$summary" ]; then
    echo "FAILED: $(basename "$target" _fuzzer) (the run did not finish)"
    failed=1
  elif [ "$(tail -1 "$summary")" = failed ]; then
    sed '$d' "$summary"
    failed=1
  else
    cat "$summary"
  fi
done
exit $failed
