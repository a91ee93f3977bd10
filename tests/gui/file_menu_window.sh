#!/usr/bin/env bash
# The File menu in the real window, driven from the keyboard as a user does:
# File > Open input file reads a data file (whose name holds a blank) chosen
# in the chooser, and the status line's "No data read" gives way to the data;
# File > Quit, answered yes, ends the program, which writes the command
# history and the settings file. Screenshots go to the artifacts folder.
#   file_menu_window.sh GXOL XOL ARTIFACTS_DIR
set -u
gxol=$1
artifacts=$3/file_menu
. "$(dirname "$0")/window_steps.bash"

# Waits for a window of that name and gives it the focus; its id in $found.
focus_window() {
  found=$(timeout 15 xdotool search --sync --name "$1" | head -1)
  [ -n "$found" ] || return 1
  xdotool windowfocus --sync "$found"
}

# The left end of the status line, where the data label is.
status_crop() {
  import -window root "$artifacts/$1.png" || fail "no screenshot $1"
  eval "$(xdotool getwindowgeometry --shell "$win")"
  convert "$artifacts/$1.png" -crop "$((WIDTH / 5))x28+$X+$((Y + HEIGHT - 28))" +repage "$work/$1-status.png"
}

mkdir -p "$work/my data"
{ echo "log $work/session.log;" && small_matrix && printf 'quote data read;\nlog/;\n'; } >"$work/my data/small set.xol"

"$gxol" >"$work/gxol.out" 2>&1 &
pid=$!
focus_window "XOL 1.6" || {
  cat "$work/gxol.out" >&2
  echo "FAILED: the window \"XOL 1.6\" did not appear" >&2
  exit 1
}
win=$found
sleep 1
status_crop before

# File > Open input file: the first item of the File menu.
xdotool key alt+f
sleep 0.5
xdotool key Return
if focus_window "Open Input File"; then
  sleep 0.5
  import -window root "$artifacts/chooser.png" || true
  xdotool key ctrl+l
  sleep 0.3
  xdotool type --delay 10 -- "$work/my data/small set.xol"
  sleep 0.3
  xdotool key Return
  wait_for_text "$work/session.log" "data read" || fail "the data file chosen was not read"
  sleep 1
  xdotool windowfocus --sync "$win"
  status_crop after
  differ=$(compare -metric AE "$work/before-status.png" "$work/after-status.png" null: 2>&1)
  [ "${differ%% *}" != 0 ] || fail "the data label did not change after reading data"
else
  fail "File > Open input file showed no chooser"
fi

# A typed command, so that the history has something to keep.
xdotool type --delay 15 -- "quote typed here;"
xdotool key Return
sleep 0.5

# File > Quit: the last item of the File menu; the question answered yes.
xdotool key alt+f
sleep 0.5
xdotool key Up Return
if focus_window "Exiting from XOL"; then
  import -window root "$artifacts/quit_question.png" || true
  xdotool key Return
else
  fail "File > Quit asked no question"
fi
wait_for_end "after File > Quit"
grep -qxF "quote typed here;" "$HOME/.xol_command_history" 2>/dev/null ||
  fail "the history file lacks the command typed: $(cat "$HOME/.xol_command_history" 2>&1)"
[ "$(stat -c %s "$HOME/.xol_guistory" 2>/dev/null)" = 85 ] || fail "the settings file was not written at the end"

finish "file menu"
