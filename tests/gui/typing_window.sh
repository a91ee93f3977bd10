#!/usr/bin/env bash
# Typing on over a message box, at the speed of a person: the first key
# closes the box and every key of the line goes to the command entry, none
# lost and none out of order, so that the command that runs is the one
# typed. Each round raises an error box (a search without data) and types on,
# without waiting, the next command, which the box meets half typed. Called
# by with_display.sh as:
#   typing_window.sh GXOL XOL ARTIFACTS_DIR
set -u
gxol=$1
artifacts=$3/typing
. "$(dirname "$0")/window_steps.bash"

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
