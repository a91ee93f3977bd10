#!/usr/bin/env bash
# Leaving a viewer keeps what its command made: Analyze > Resampling and its
# dialog's Ok show the summary tree in the box-tree viewer; its tools' own
# Exit viewer button closes it, the resampling keeps its tree (the tree
# length is measured on it afterwards) and the command entry has the
# keyboard again. Screenshots go to the artifacts folder. Called by
# with_display.sh as:
#   viewer_exit_window.sh GXOL XOL ARTIFACTS_DIR
set -u
gxol=$1
artifacts=$3/viewer_exit
. "$(dirname "$0")/window_steps.bash"

cat >"$work/eight.xol" <<'DATA'
log viewer.log;
xread
6 8
A 000000
B 001100
C 111100
D 110000
E 011011
F 011111
G 010111
H 110111
;
quote data read;
DATA
start eight.xol
wait_for_text viewer.log "data read" || fail "the data file did not run"

# Analyze (the fifth title of the menu bar) > Resampling (the tenth item of
# its menu), with the mouse; Return presses the dialog's Ok.
click_menu "245 12" "290 264"
if [ -n "$(window_named "^Resampling$")" ]; then
  xdotool key Return
  window_gone "^Resampling$" || fail "Return did not close the resampling dialog"
else
  fail "Analyze > Resampling showed no dialog"
fi
tools=$(window_named "^Tree-box toolbar$")
if [ -n "$tools" ]; then
  sleep 1
  screenshot viewer
  # Exit viewer: the last button of the tools, across their whole width.
  eval "$(xdotool getwindowgeometry --shell "$tools")"
  xdotool mousemove --window "$tools" $((WIDTH / 2)) $((HEIGHT - 29))
  sleep 0.4
  xdotool click 1
  window_gone "^XOL - Tree Box View" || fail "Exit viewer did not close the viewer"
else
  fail "the resampling showed no viewer with its tools"
fi
sleep 1
command "length;"
command "quote typed after the viewer;"
wait_for_text viewer.log "typed after the viewer" || fail "the keys typed after the viewer did not reach the entry"
sleep 0.5
screenshot after_viewer
grep -qF "User interrupt" viewer.log && fail "leaving the viewer interrupted the resampling"
grep -qF "Tree(s) are required" viewer.log && fail "the resampling kept no tree"
command "log/;"
close_window
wait_for_end "when its window closed"
[ "$failures" -gt 0 ] && { echo "--- log" >&2; cat "$work/viewer.log" >&2; }
finish "viewer exit"
