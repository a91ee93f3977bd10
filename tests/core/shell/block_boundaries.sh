#!/usr/bin/env bash
# Every construct that reads ahead (quoted references, local formats, loop
# values, run-file arguments, comments, numbers, long names and command
# words) gives the same result wherever the end of the first 4096-byte block
# of a command file falls in it: each line of the table is written so that
# the block ends after each of its characters in turn.
set -u
xol=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2

# macro or plain | the line | the output line it must give
cases=(
  "macro|quote VAL 'v';|VAL 7"
  "macro|quote VAL \"v\";|VAL 7"
  "macro|quote L '/3.1v';|L 7.0"
  "macro|loop 1 1 quote L #1; stop;|L 1"
  "macro|quote 'longvariablename';|8"
  "macro|set w 'v' + 12345; quote 'w';|12352"
  "macro|/* a comment */ quote C;|C"
  "macro|quote R %1;|R abc"
  "plain|/* a comment */ quote C;|C"
  "plain|timeout 1:23:45;|Time-out for searches is 1:23:45"
  "plain|quote the words of a quotation;|the words of a quotation"
)
macro_head=$'macro=; var: v longvariablename w; set v 7; set longvariablename 8;\n'
plain_head=$'quote start;\n'
failed=0
for entry in "${cases[@]}"; do
  IFS='|' read -r kind line want <<< "$entry"
  head=$plain_head
  [ "$kind" = macro ] && head=$macro_head
  for ((cut = 0; cut <= ${#line}; ++cut)); do
    pad=$((4096 - cut - ${#head}))
    { printf '%s' "$head"; printf '%*s' "$pad" ''; printf '%s\nquit;\n' "$line"; } > case.run
    if [ "$kind" = macro ]; then
      out=$("$xol" ',run case.run abc;' 2>&1 < /dev/null)
    else
      out=$("$xol" case.run 2>&1 < /dev/null)
    fi
    status=$?
    if [ $status != 0 ] || ! grep -qxF -- "$want" <<< "$(sed 's/[[:space:]]*$//' <<< "$out")"; then
      echo "[$line] with the block ending after $cut of its characters: exit $status, expected \"$want\" in:"
      echo "$out"
      failed=1
    fi
  done
done
exit $failed
