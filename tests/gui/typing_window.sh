#!/usr/bin/env bash
# Typing on over a message box, at the speed of a person (80 ms a key):
#  - over an error box, the first key closes the box and every key of the
#    line goes to the command entry, none lost and none out of order, so that
#    the command that runs is the one typed. Each round raises an error box
#    (a search without data) and types on, without waiting, the next command,
#    which the box meets half typed;
#  - over a question (data read over data, taxa renamed), the keys typed on
#    answer nothing: the letters and the Return of the line go to the entry,
#    and the command runs once the question is answered by a key on its own
#    (Return, n), after a pause.
# Called by with_display.sh as:
#   typing_window.sh GXOL XOL ARTIFACTS_DIR
set -u
gxol=$1
artifacts=$3/typing
. "$(dirname "$0")/window_steps.bash"

# The line numbers in the log of the first line that holds each text.
line_of() { grep -n -m1 -F -- "$1" typing.log | cut -d: -f1; }

rounds=12
start
command "log $work/typing.log;"
expected=("log $work/typing.log;")
for i in $(seq "$rounds"); do
  typed "mult;"
  xdotool key Return
  typed "quote round $i typed over the box;"
  xdotool key Return
  expected+=("mult;" "quote round $i typed over the box;")
  sleep 0.5
done
window_gone "^Error$" || fail "an error box is left"

# --- Over a question ------------------------------------------------------------
for name in A B; do
  { small_matrix && echo "quote data $name read;"; } >"$work/$name.xol"
done
command "p A.xol;"
wait_for_text typing.log "data A read" || fail "the first data set was not read"
# Return answers the question of data read over data, once the line typed
# on is in the entry.
typed "p B.xol;"
xdotool key Return
typed "quote typed over the question of data;"
xdotool key Return
expected+=("p A.xol;" "p B.xol;" "quote typed over the question of data;")
if [ -n "$(window_named "^WARNING$")" ]; then
  screenshot question_typed_over
  sleep 1.2
  xdotool key Return
  window_gone "^WARNING$" || fail "Return on its own did not answer the question of data"
else
  fail "the line typed on answered the question of data"
fi
wait_for_text typing.log "typed over the question of data" || fail "the command typed over the question of data"
grep -qxF "data B read" typing.log || fail "the answer Yes did not read the second data set"
[ "$(line_of "data B read")" -lt "$(line_of "typed over the question of data")" ] 2>/dev/null ||
  fail "the command typed over the question ran before the question was answered"
# n answers the question of the renaming: not the n of the line typed on.
typed "taxname / > 0;"
xdotool key Return
typed "taxname=;"
xdotool key Return
expected+=("taxname / > 0;" "taxname=;")
if [ -n "$(window_named "^WARNING$")" ]; then
  sleep 1.2
  xdotool key n
  window_gone "^WARNING$" || fail "n on its own did not answer the question of the renaming"
else
  fail "the line typed on answered the question of the renaming"
fi
wait_for_text typing.log "Taxon names is ON" || fail "the command typed over the question of the renaming"

command "log/;"
expected+=("log/;")
wait_for_text typing.log "round $rounds typed over the box" || fail "the last round did not run"
[ "$(grep -cF "Must read data before doing searches" typing.log)" = "$rounds" ] || fail "not every round raised the box"
for i in $(seq "$rounds"); do
  [ "$(grep -cxF "round $i typed over the box" typing.log)" = 1 ] || fail "round $i: the command typed over the box"
done
# The commands that ran are the ones typed, in their order.
history="$HOME/.xol_command_history"
ran=$(cat "$history")
want=$(printf '%s\n' "${expected[@]}")
[ "$ran" = "$want" ] || fail "the commands that ran differ from those typed:
$(diff <(echo "$want") <(echo "$ran"))"
close_window
wait_for_end "when its window closed"
[ "$failures" -gt 0 ] && { echo "--- log" >&2; cat "$work/typing.log" >&2; }
finish "typing over a box"
