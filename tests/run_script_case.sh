#!/usr/bin/env bash
# Runs one command-script case: the headless program with the case's
# arguments, in a scratch copy of the case folder, with no standard input.
# A case may go on in fresh sessions of the program, in the same folder:
# "args2", "args3" ... hold their arguments, and a line "=== session N ==="
# comes before the output of each. The standard output of all sessions must
# equal "expected" line by line (trailing blanks ignored), and their exit
# statuses the numbers in "status", one per session in order (0 for a
# session with no number; 0 for all when the file is absent). A case with a
# file "expected_stderr" compares the standard error of all sessions with it
# the same way (message boxes print there). Files that several cases of an
# area use (checkers of the files they write) lie in the area's
# scripts/common/ folder and are copied in before the case's own.
set -u
# The cases run alike for root and other users: PVM's refusal of root is
# lifted for them (no case reaches a daemon unless it starts its own).
export PVM_ALLOW_ROOT=yes
xol=$1
case_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -d "$case_dir/../common" ] && cp -r "$case_dir/../common"/. "$work"/
cp -r "$case_dir"/. "$work"/
cd "$work" || exit 2

want_statuses=()
[ -f status ] && read -r -d '' -a want_statuses < status
: > actual.out
: > actual.err
failed=0
session=1
args_file=args
while [ -f "$args_file" ]; do
  args=()
  while IFS= read -r line || [ -n "$line" ]; do
    args+=("$line")
  done < "$args_file"
  [ "$session" -gt 1 ] && echo "=== session $session ===" >> actual.out
  "$xol" "${args[@]}" < /dev/null >> actual.out 2>> actual.err
  status=$?
  want_status=${want_statuses[$((session - 1))]:-0}
  if [ "$status" != "$want_status" ]; then
    echo "Session $session: exit status $status, expected $want_status"
    failed=1
  fi
  session=$((session + 1))
  args_file=args$session
done

# A case holding a file "mask_times" compares the clock columns of search
# reports (h:mm:ss) as 0:00:00: a loaded machine may take a second longer.
# A case holding a file "mask_best_scores" compares the best-score column of
# status lines as "*": a line polled while a swap runs lowers that column
# only when the clock passes a second during the swap.
masks=(-e 's/[[:space:]]*$//')
[ -f mask_times ] && masks+=(-e 's/\b[0-9]+:[0-9]{2}:[0-9]{2}\b/0:00:00/g')
[ -f mask_best_scores ] &&
  masks+=(-e 's/^([0-9-]+ +[A-Z]+ +[0-9]+( of [0-9]+)? +[^ ]+ +)[^ ]+ +([0-9]+:[0-9]{2}:[0-9]{2})/\1* \3/')
# A case holding a file "mask_hosts" compares the name of this host, with
# the blanks that follow it, as "HOST " (the name differs from machine to
# machine, and so does the padding of the columns after it).
[ -f mask_hosts ] && masks+=(-e "s/\\b$(hostname | sed 's/[.[\\*^$/]/\\&/g')\\b */HOST /g" -e 's/[[:space:]]*$//')
# Without masks beyond the trailing blanks, diff ignores those itself, and
# no filter runs.
compare() {
  if [ ${#masks[@]} -eq 2 ]; then
    diff -u -Z "$1" "$2"
  else
    diff -u <(sed -E "${masks[@]}" "$1") <(sed -E "${masks[@]}" "$2")
  fi
}
if ! compare expected actual.out > diff.out; then
  echo "Output differs from expected (- expected, + actual):"
  cat diff.out
  failed=1
fi
if [ -f expected_stderr ] && ! compare expected_stderr actual.err > diff.err; then
  echo "Standard error differs from expected_stderr (- expected, + actual):"
  cat diff.err
  failed=1
fi
if [ "$failed" != 0 ]; then
  echo "--- standard error:"
  cat actual.err
  exit 1
fi
exit 0
