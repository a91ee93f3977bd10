#!/usr/bin/env bash
# The main window's width as a user meets it: a log file with a long path
# shows in the status line without widening the window past a screen of
# 1024 pixels, and the window can still be narrowed with the mouse (the
# window manager's Alt + right-button drag). Screenshots go to the artifacts
# folder.
#   window_size_window.sh GXOL XOL ARTIFACTS_DIR
set -u
gxol=$1
artifacts=$3/window_size
. "$(dirname "$0")/window_steps.bash"

# The width of the program's window, in pixels.
width_now() {
  eval "$(xdotool getwindowgeometry --shell "$win")"
  echo "$WIDTH"
}

start
sleep 1
before=$(width_now)
[ "$before" -le 1024 ] || fail "the window starts $before pixels wide"

# A log at a path of 110 characters.
folder="$work/$(printf 'd%.0s' $(seq $((110 - ${#work} - 9))))"
mkdir -p "$folder"
log="$folder/run.log"
[ ${#log} -eq 110 ] || fail "the log's path has ${#log} characters, not 110"
command "log $log;"
command "quote logged;"
wait_for_text "$log" "logged" || fail "the log was not opened"
sleep 1
screenshot long_log
after=$(width_now)
[ "$after" -le 1024 ] || fail "with a log at a long path the window is $after pixels wide"
[ "$after" -eq "$before" ] || fail "the log's path changed the window's width from $before to $after"

# Narrowed by the mouse: Alt and the right button dragged from near the
# bottom right corner, 300 pixels to the left.
eval "$(xdotool getwindowgeometry --shell "$win")"
x=$((X + WIDTH - 40)) y=$((Y + HEIGHT - 40))
xdotool mousemove --sync "$x" "$y"
xdotool keydown alt
xdotool mousedown 3
for step in $(seq 1 10); do
  xdotool mousemove --sync $((x - 30 * step)) "$y"
  sleep 0.05
done
xdotool mouseup 3
xdotool keyup alt
sleep 1
narrowed=$(width_now)
[ "$narrowed" -le $((after - 250)) ] || fail "dragged 300 pixels narrower, the window went from $after to $narrowed pixels"
screenshot narrowed

xdotool windowfocus --sync "$win"
command "log/;"
close_window
wait_for_end "when its window closed"
finish "window size"
