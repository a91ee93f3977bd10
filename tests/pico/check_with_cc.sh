#!/usr/bin/env bash
# Compiles the C program of every c_* case with the system's cc and checks
# that the committed "expected" still equals what the compiled program
# prints, so that the expected outputs of the interpreter's cases stay those
# of C itself. Skipped (77) when no cc is installed.
set -u
command -v cc > /dev/null || exit 77
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for prog in "$here"/scripts/c_*/prog.c; do
  case_dir=$(dirname "$prog")
  if ! cc -w -o "$work/prog" "$prog" -lm; then
    echo "$(basename "$case_dir"): cc refused the program"
    failed=1
    continue
  fi
  if ! "$work/prog" > "$work/out" || ! diff -u "$case_dir/expected" "$work/out"; then
    echo "$(basename "$case_dir"): expected differs from the compiled program's output"
    failed=1
  fi
done
exit $failed
