#!/usr/bin/env bash
# The headless program's standard streams as scripts and pipelines use them:
# output that cannot be written is reported and ends the program with
# status 1; output to a pipe comes a line at a time, and commands sent
# through a pipe run as they arrive, so that a script can send a command
# and wait for its answer; a file behind standard output that a command
# writes to keeps what was printed before.
set -u
xol=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
failed=0
fail() {
  echo "$1"
  failed=1
}

# Output that cannot be written: how standard output is given | the reason.
cases=(
  "/dev/full|No space left on device"
  "closed|Bad file descriptor"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r out reason <<< "$entry"
  if [ "$out" = closed ]; then
    "$xol" ',quote hi;' < /dev/null 2> err >&-
  else
    "$xol" ',quote hi;' < /dev/null 2> err > "$out"
  fi
  status=$?
  [ $status = 1 ] || fail "standard output $out: exit status $status, expected 1"
  grep -qxF "write error: $reason" err || fail "standard output $out: no \"write error: $reason\" in: $(cat err)"
done

# A full disk: a small file system of its own where one can be made.
mkdir small
if mount -t tmpfs -o size=16k tmpfs small 2> /dev/null; then
  trap 'umount "$work/small"; rm -rf "$work"' EXIT
  "$xol" ',macro=;loop 1 3000 quote line #1 of the output; stop;' < /dev/null > small/out.txt 2> err
  status=$?
  [ $status = 1 ] || fail "standard output on a full disk: exit status $status, expected 1"
  grep -qxF "write error: No space left on device" err || fail "standard output on a full disk: $(cat err)"
fi

# A conversation through pipes: each answer is awaited before the next
# command is sent (a guard ends the wait if the answer never comes).
coproc XOL { "$xol" - 2> /dev/null; }
to_xol=${XOL[1]} from_xol=${XOL[0]} xol_pid=$XOL_PID
for word in first second; do
  echo "quote $word answer;" >&"$to_xol"
  answer=
  while IFS= read -r -t 60 line <&"$from_xol"; do
    line=${line%"${line##*[![:space:]]}"}
    if [ "$line" = "$word answer" ]; then
      answer=$line
      break
    fi
  done
  [ -n "$answer" ] || fail "no answer to \"quote $word answer;\" sent through a pipe"
done
echo "quit;" >&"$to_xol" 2> /dev/null
exec {to_xol}>&- 2> /dev/null
wait "$xol_pid"

# A file behind standard output written by export keeps what came before.
printf 'xread\n4 4\nA 0011\nB 0101\nC 0111\nD 1111\n;\ntread (A (B (C D)));\n' > data.xol
"$xol" data.xol ',quote before;export =/dev/stdout;quote after;' < /dev/null > out.txt 2> /dev/null
for want in before '(A ,(B ,(C ,D )));' after; do
  grep -q -F -- "$want" out.txt || fail "\"$want\" missing from standard output written to a file: $(cat out.txt)"
done
exit $failed
