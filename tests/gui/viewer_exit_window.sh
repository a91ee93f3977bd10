#!/usr/bin/env bash
# Leaving a viewer by any of its doors keeps what its command made and gives
# the command entry the keyboard again. Each row of the table opens a viewer
# with a command of its own in a new program, leaves it by one door and
# checks what the command kept:
# - the box-tree viewer of Analyze > Resampling (with the mouse; the dialog's
#   Ok by Return): the resampling keeps its summary tree (its length is
#   measured afterwards);
# - the box-tree viewer of tplot on trees 0 and 4, left on tree 4: the walk
#   over the trees ends there, without showing tree 0 again;
# - the landmark viewer of a mapping on two trees: the mapping shows no
#   second map and prints its scores.
# The doors: the tools' own Exit viewer button (the mouse), Escape, the
# window's frame (the window manager's key for closing, Alt+F4; before these
# two, Ctrl+T closes the tools, which open with the viewer and would take the
# key) and the frame's close button clicked while the tools are open. Screenshots go to the artifacts folder. Called by
# with_display.sh as:
#   viewer_exit_window.sh GXOL XOL ARTIFACTS_DIR
set -u
gxol=$1
artifacts=$3/viewer_exit
. "$(dirname "$0")/window_steps.bash"

eight_taxa() {
  cat <<'DATA'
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
DATA
}
{
  eight_taxa
  echo "quote data read;"
} >"$work/eight.xol"
{
  eight_taxa
  echo "tread (A (B (C (D (E (F (G H))))))) * (A (C (B (D (E (F (G H))))))) * (A (D (B (C (E (F (G H)))))))"
  echo "  * (A (E (B (C (D (F (G H))))))) * (A (F (B (C (D (E (G H))))))) ;"
  echo "quote data read;"
} >"$work/five_trees.xol"
cat >"$work/landmarks.xol" <<'DATA'
log viewer.log;
xread
'landmarks'
3 5
&[landmark 2D]
A 0,0 1,0 2,2
B 0,1 1,1 2,3
C 3,0 ? 4,2
D 3,1 2,1 5,5
E 1,1 1,2 0,4
&[landmark 3D]
A 0,0,0 1,1,1
B 1,0,0 1,2,1
C 0,1,0 2,2,2
D 0,0,1 2,2,2
E 1,1,1 0,0,3
&[num]
A 0
B 1
C 1
D 0
E 1
;
tread ((A B) (C (D E))) * ((A C) (B (D E)));
quote data read;
proc/;
DATA

viewer=   # the viewer's window
# The viewer open and its tools shown over it.
viewer_with_tools() {
  viewer=$(window_named "^XOL - Tree Box View")
  [ -n "$viewer" ] || { fail "$1 showed no viewer"; return 1; }
  [ -n "$(window_named "^Tree-box toolbar$")" ] || { fail "$1 showed no tools with the viewer"; return 1; }
  sleep 1
}

# How each row opens its viewer.
open_resampling() {
  # Analyze (the fifth title of the menu bar) > Resampling (the tenth item
  # of its menu).
  click_menu "245 12" "290 264"
  if [ -z "$(window_named "^Resampling$")" ]; then
    fail "Analyze > Resampling showed no dialog"
    return 1
  fi
  xdotool key Return
  window_gone "^Resampling$" || fail "Return did not close the resampling dialog"
  viewer_with_tools "the resampling"
}
open_tplot() {
  command "tplot 0 4;"
  viewer_with_tools "tplot" || return 1
  # Tree 0 shown; the tools closed; F8 goes on to tree 4.
  xdotool key ctrl+t
  window_gone "^Tree-box toolbar$" || fail "Ctrl+T did not close the tools"
  local first=$viewer
  xdotool windowactivate --sync "$viewer" 2>/dev/null
  xdotool key F8
  for _ in $(seq 200); do
    viewer=$(xdotool search --name "^XOL - Tree Box View" 2>/dev/null | head -1)
    [ -n "$viewer" ] && [ "$viewer" != "$first" ] && break
    sleep 0.1
  done
  [ -n "$viewer" ] && [ "$viewer" != "$first" ] || { fail "F8 did not show tree 4"; return 1; }
  sleep 1
}
open_landmarks() {
  command "lmark map 0 1 / 0;"
  viewer_with_tools "the landmark mapping"
}

# The doors.
leave_by_exit() {
  local tools
  tools=$(window_named "^Tree-box toolbar$")
  # Exit viewer: the last button of the tools, on their left half (the
  # landmark tools' button is as wide as the others, the box-tree tools'
  # spans their whole width).
  eval "$(xdotool getwindowgeometry --shell "$tools")"
  xdotool mousemove --window "$tools" $((WIDTH / 4)) $((HEIGHT - 29))
  sleep 0.4
  xdotool click 1
}
close_tools_first() {
  if xdotool search --name "^Tree-box toolbar$" >/dev/null 2>&1; then
    xdotool key ctrl+t
    window_gone "^Tree-box toolbar$" || fail "Ctrl+T did not close the tools"
  fi
  xdotool windowactivate --sync "$viewer" 2>/dev/null
  sleep 0.3
}
leave_by_escape() {
  close_tools_first
  xdotool key Escape
}
leave_by_frame() {
  close_tools_first
  xdotool key --clearmodifiers alt+F4
}
# The close button of the frame, clicked while the tools are open: the
# rightmost button of the title bar of the maximised viewer, at the top right
# of the screen.
leave_by_close_button() {
  xdotool mousemove 1270 9
  sleep 0.4
  xdotool click 1
}

# What each row's command must have kept.
kept_resampling() {
  command "length;"
  command "quote typed after the viewer;"
  wait_for_text viewer.log "typed after the viewer" || fail "the keys typed after the viewer did not reach the entry"
  grep -qF "Tree(s) are required" viewer.log && fail "the resampling kept no tree"
}
kept_tplot() {
  command "quote typed after the viewer;"
  wait_for_text viewer.log "typed after the viewer" || fail "tplot did not end with the viewer (or the entry lost the keys)"
  xdotool search --name "^XOL - Tree Box View" >/dev/null 2>&1 && fail "the viewer opened again"
}
kept_landmarks() {
  wait_for_text viewer.log "Score for" || fail "the mapping printed no scores"
  xdotool search --name "^XOL - Tree Box View" >/dev/null 2>&1 && fail "the mapping showed its second map"
  command "quote typed after the viewer;"
  wait_for_text viewer.log "typed after the viewer" || fail "the keys typed after the viewer did not reach the entry"
}

# One row: data file, opening, door, check.
row() {
  local data=$1 what=$2 door=$3 before=$failures
  echo "--- $what, left by $door"
  mkdir -p "$work/home-$what-$door"
  HOME="$work/home-$what-$door"
  rm -f "$work/viewer.log"
  start "$data"
  wait_for_text viewer.log "data read" || fail "the data file did not run"
  if "open_$what"; then
    screenshot "$what-$door-viewer"
    "leave_by_$door"
    window_gone "^XOL - Tree Box View" || fail "$door did not close the viewer"
    sleep 1
    "kept_$what"
    sleep 0.5
    screenshot "$what-$door-after"
    grep -qF "User interrupt" viewer.log && fail "leaving the viewer interrupted the command"
  fi
  command "log/;"
  close_window
  wait_for_end "when its window closed"
  if [ "$failures" -gt "$before" ]; then
    echo "--- log ($what, $door)" >&2
    cat "$work/viewer.log" >&2
  fi
  # A program left hanging goes before the next row.
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  pid=
}

while read -r -u 3 data what door; do
  row "$data" "$what" "$door" </dev/null
done 3<<'ROWS'
eight.xol resampling exit
eight.xol resampling escape
eight.xol resampling frame
eight.xol resampling close_button
five_trees.xol tplot frame
five_trees.xol tplot escape
landmarks.xol landmarks exit
landmarks.xol landmarks escape
landmarks.xol landmarks frame
landmarks.xol landmarks close_button
ROWS
finish "viewer exit"
