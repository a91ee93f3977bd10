#!/usr/bin/env bash
# Runs one command-script case: the headless program with the case's
# arguments, in a scratch copy of the case folder, with no standard input.
# Its standard output must equal "expected" line by line (trailing blanks
# ignored) and its exit status the number in "status" (0 when absent).
set -u
xol=$1
case_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$case_dir"/. "$work"/
cd "$work" || exit 2

args=()
while IFS= read -r line || [ -n "$line" ]; do
  args+=("$line")
done < args

"$xol" "${args[@]}" < /dev/null > actual.out 2> actual.err
status=$?
want_status=0
[ -f status ] && want_status=$(tr -d ' \n' < status)

strip() { sed -e 's/[[:space:]]*$//' "$1"; }
if ! diff -u <(strip expected) <(strip actual.out) > diff.out; then
  echo "Output differs from expected (- expected, + actual):"
  cat diff.out
  echo "--- standard error:"
  cat actual.err
  exit 1
fi
if [ "$status" != "$want_status" ]; then
  echo "Exit status $status, expected $want_status"
  cat actual.err
  exit 1
fi
exit 0
