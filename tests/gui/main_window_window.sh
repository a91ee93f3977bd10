#!/usr/bin/env bash
# The real window program as a user drives it: typed commands run and their
# output shows (read back through the interpreter's own log file), Up recalls
# the last command, a search without data reports its error, a command typed
# on while the error box is up runs, a data file named on the command line is
# run once the window is up, the command history is kept as it is typed (also
# by a window that is killed), and the font size in use is kept from one
# start to the next. Screenshots go to the artifacts folder.
#   main_window_window.sh GXOL XOL ARTIFACTS_DIR
set -u
gxol=$1
artifacts=$3/main_window
. "$(dirname "$0")/window_steps.bash"

count_of() { grep -cF -- "$2" "$1" 2>/dev/null; }

# --- A session without data ---------------------------------------------------
# The log file reaches its name when it is closed ("log/"), so each check
# closes it first.
start
screenshot start
command "log $work/session.log;"
command "quote hello from the window;"
# Up recalls the last command; Enter runs it again.
sleep 0.3
xdotool key Up
xdotool key Return
sleep 0.3
command "mult;"
# The error comes in a box, which Return closes.
box=$(timeout 10 xdotool search --sync --name "^Error$" | head -1)
if [ -n "$box" ]; then
  screenshot error_box
  xdotool windowfocus --sync "$box"
  xdotool key Return
  for _ in $(seq 50); do
    xdotool search --name "^Error$" >/dev/null 2>&1 || break
    sleep 0.1
  done
  xdotool search --name "^Error$" >/dev/null 2>&1 && fail "Return did not close the error box"
  xdotool windowfocus --sync "$win"
else
  fail "no error box for a search without data"
fi
# A command typed on while the error box is up closes the box and runs.
command "mult;"
timeout 10 xdotool search --sync --name "^Error$" >/dev/null || fail "no error box for the second search"
command "quote typed over the box;"
command "log/;"
wait_for_text session.log "typed over the box" || fail "the command typed while the error box was up"
xdotool search --name "^Error$" >/dev/null 2>&1 && fail "an error box is left: $(cat session.log)"
wait_for_text session.log "hello from the window" || fail "the typed command's output"
[ "$(count_of session.log "hello from the window")" -eq 2 ] || fail "Up did not recall the last command"
grep -qF "Must read data before doing searches" session.log || fail "the error of a search without data"
# Closing the window ends the program and writes the history.
close_window
wait_for_end "when its window closed"
history="$HOME/.xol_command_history"
grep -qxF "quote hello from the window;" "$history" || fail "the history file lacks the commands: $(cat "$history" 2>&1)"

# --- A data file named on the command line, then a search -----------------------
{ echo "log small.log;" && small_matrix && echo "quote data read;"; } >"$work/small.xol"
# A file, then a command string after a comma: run in that order.
start small.xol ",quote after the file;"
sleep 1
command "mult;"
sleep 1
screenshot after_search
command "quote session two;"
sleep 0.3
command "log/;"
wait_for_text small.log "session two" || fail "a command after the search"
grep -qF "data read" small.log || fail "the data file named on the command line did not run"
[ "$(grep -n -xF "data read" small.log | cut -d: -f1)" -lt "$(grep -n -xF "after the file" small.log | cut -d: -f1)" ] \
  2>/dev/null || fail "the command string after the file"
grep -qF "2 trees retained" small.log || fail "the search's output"
close_window
wait_for_end "when its window closed"
# The history of both sessions, oldest first.
[ "$(grep -n -xF "quote hello from the window;" "$history" | head -1 | cut -d: -f1)" -lt \
  "$(grep -n -xF "quote session two;" "$history" | cut -d: -f1)" ] 2>/dev/null ||
  fail "the second session's history: $(cat "$history" 2>&1)"
# The second start used the size of the first (none chosen: 18 pixels), and
# kept it.
font=$(od -An -tu4 -j56 -N4 "$HOME/.xol_guistory" | tr -d ' ')
[ "$font" = 18 ] || fail "the font size kept after two starts is \"$font\", not 18"

# --- A window that is killed keeps the history typed so far -------------------
start
command "quote typed before the kill;"
kill -KILL "$pid"
wait "$pid" 2>/dev/null
pid=
grep -qxF "quote typed before the kill;" "$history" || fail "the killed window's history: $(cat "$history" 2>&1)"

finish "main window"
