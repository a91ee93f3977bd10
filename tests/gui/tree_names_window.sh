#!/usr/bin/env bash
# Names in several scripts (Chinese, Japanese, Greek, accented Latin) in the
# real window: the text view, Trees > View and the box-tree viewer of tplot.
# The screenshots, for a person to look at, go to the artifacts folder.
#   tree_names_window.sh GXOL XOL ARTIFACTS_DIR
set -u
gxol=$1
artifacts=$3/tree_names
. "$(dirname "$0")/window_steps.bash"

cat >"$work/names.xol" <<'EOF'
xread
'Names of several scripts'
4 6
Ωμέγα_λύκος     0011
中文名字        0110
ひらがな        1100
Ærøskøbing      1001
café_crème      0101
Müller          1111
;
tread ((0 1) (2 (3 (4 5))));
EOF

start names.xol
sleep 1
command "log session.log;"
command "xread *;"
sleep 1
screenshot main_window_names

# Trees > View, the first item of the Trees menu opened with the mouse: the
# tree in the main window; the same item again goes back to the text.
trees_view() {
  xdotool mousemove --window "$win" 63 11 click 1
  sleep 0.5
  xdotool key Down Return
  sleep 1.5
}
trees_view
screenshot tree_view_names
trees_view
screenshot back_to_text

# tplot with previews: the box-tree viewer, left with the button "Exit
# viewer" at the foot of its tool bar.
command "tplot;"
viewer=$(window_named "Tree Box View *$")
tools=$(window_named "^Tree-box toolbar$")
if [ -n "$viewer" ] && [ -n "$tools" ]; then
  sleep 1.5
  screenshot box_tree_names
  eval "$(xdotool getwindowgeometry --shell "$tools")"
  xdotool mousemove --window "$tools" $((WIDTH / 2)) $((HEIGHT - 29)) click 1
  window_gone "Tree Box View *$" || fail "the box-tree viewer did not close"
  xdotool windowfocus --sync "$win" 2>/dev/null
else
  fail "tplot showed no box-tree viewer"
fi
command "log/;"
grep -q "Error" session.log && fail "an error: $(cat session.log)"

close_window
wait_for_end "when its window closed"
finish "tree names"
