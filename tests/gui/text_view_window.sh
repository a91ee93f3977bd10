#!/usr/bin/env bash
# The text view as a user reads it, checked on screenshots: the welcome text
# fits the window at its first width; a line wider than the view brings a
# horizontal scroll bar; the vertical lines of a text tree run unbroken from
# row to row, also past a tag of two East Asian letters, which takes four
# columns as on a terminal, in DejaVu Sans Mono, Noto Sans Mono and
# Liberation Mono. Screenshots go to the artifacts folder.
#   text_view_window.sh GXOL XOL ARTIFACTS_DIR
set -u
gxol=$1
artifacts=$3/text_view
ink_tool="$(cd "$(dirname "$0")" && pwd)/screen_ink.py"
. "$(dirname "$0")/window_steps.bash"

# The window's place and size (X, Y, WIDTH, HEIGHT), and the first and last
# rows inside its text frame (top, bottom), found on the screenshot of the
# window as it starts (its size stays).
measure() {
  eval "$(xdotool getwindowgeometry --shell "$win")"
  read -r top bottom < <(python3 "$ink_tool" frame "$artifacts/$1.png" "$X" "$Y" "$WIDTH" "$HEIGHT") ||
    fail "no text frame in the screenshot $1"
}

cat >"$work/scripts.xol" <<'EOF'
xread
'Names of several scripts'
1 13
Alpha 0
中文名字 1
Ωμέγα 0
café 1
Zeta 0
Eta 1
Theta 0
Iota 1
Kappa 0
Lambda 1
Mu 0
Nu 1
Xi 0
;
tread (0 (1 2 3 4 5 6 7 8 9 10 11 12));
ttags *0;
ttags +14 支持;
EOF

# The pointer away from the window, so that no scroll bar shows for it.
xdotool mousemove 1270 1010
start
sleep 1
screenshot welcome
measure welcome
# The wheel over the view brings its last lines, the longest, into sight:
# nothing of them at the right end of the view (left of its scroll bar).
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove --window "$win" $((WIDTH / 2)) $((HEIGHT / 2))
for _ in $(seq 10); do xdotool click 5; done
xdotool mousemove 1270 1010
sleep 1
screenshot welcome_end
[ "$(python3 "$ink_tool" ink "$artifacts/welcome_end.png" $((X + WIDTH - 70)) "$top" $((X + WIDTH - 24)) "$bottom")" = 0 ] ||
  fail "the welcome text is cut at the right edge of the view"

# A line longer than the view is wide: a scroll bar along the bottom of the view.
command "quote $(printf 'wide%.0s' $(seq 25));"
sleep 1.5
screenshot wide_line
[ "$(python3 "$ink_tool" ink "$artifacts/wide_line.png" $((X + WIDTH / 4)) $((bottom - 14)) $((X + WIDTH * 3 / 4)) "$bottom")" -gt 0 ] ||
  fail "no horizontal scroll bar for a line wider than the view"

close_window
wait_for_end "when its window closed"

# A tree whose node of twelve children carries a tag of two ideographs: the
# vertical line of that node runs through twelve rows, through the row of
# the tag too (the line of the root spans six rows); in each of three
# monospace fonts, whose glyphs of box lines are of different heights.
for font in "DejaVu Sans Mono" "Noto Sans Mono" "Liberation Mono"; do
  use_monospace "$font"
  shot="tags_tree_$(echo "$font" | tr ' A-Z' '_a-z')"
  xdotool mousemove 1270 1010
  start scripts.xol
  command "tplot ];"
  command "ttags;"
  sleep 1.5
  screenshot "$shot"
  eval "$(xdotool getwindowgeometry --shell "$win")"
  run=$(python3 "$ink_tool" stroke "$artifacts/$shot.png" $((X + 8)) "$top" $((X + WIDTH - 30)) "$bottom")
  [ "$run" -ge 200 ] || fail "in $font the longest vertical line of the tree is $run pixels, broken between rows"
  close_window
  wait_for_end "when its window closed ($font)"
done
finish "text view"
