#!/usr/bin/env bash
# The keyboard in the real window, as a person uses it: after the tree view
# is entered with the mouse (Trees > View) and left with Escape, typed
# commands go to the command entry again; the common menu items answer to
# the keys of GTK programs (Ctrl+O opens the input chooser, Ctrl+Q asks
# before quitting). Screenshots go to the artifacts folder. Called by
# with_display.sh as: keys_window.sh GXOL XOL ARTIFACTS_DIR
set -u
gxol=$1
artifacts=$3/keys
. "$(dirname "$0")/window_steps.bash"

cat >"$work/small.xol" <<'DATA'
log keys.log;
xread
6 6
A 000000
B 001100
C 111100
D 110000
E 011011
F 011111
;
mult;
quote data read;
DATA
start small.xol
wait_for_text keys.log "data read" || fail "the data file did not run"

# --- Trees > View with the mouse, Escape, then a typed command ---------------
# The menu bar is at the top of the window: Trees is its second title and
# View the first item of its menu.
xdotool mousemove --window "$win" 62 12 click 1
sleep 0.8
screenshot trees_menu
xdotool mousemove --window "$win" 86 37 click 1
sleep 1
screenshot tree_view
# The help of the tree view (H), a table of keys.
xdotool key h
if [ -n "$(window_named "^Tree-View Help$")" ]; then
  screenshot tree_view_help
  xdotool key Return
  window_gone "^Tree-View Help$" || fail "Return did not close the help of the tree view"
else
  fail "H did not show the help of the tree view"
fi
xdotool key Escape
sleep 0.5
command "quote typed after the tree view;"
wait_for_text keys.log "typed after the tree view" || fail "the command typed after leaving the tree view went nowhere"

# --- Keys of the common menu items ------------------------------------------
# An accelerator opens the window of that title; the key given closes it.
key_opens() {
  local key=$1 title=$2 shot=$3 close=$4 not_closed=$5 not_opened=$6
  xdotool key "$key"
  if [ -n "$(window_named "$title")" ]; then
    screenshot "$shot"
    xdotool key "$close"
    window_gone "$title" || fail "$not_closed"
  else
    fail "$not_opened"
  fi
}
key_opens ctrl+o "^Open Input File$" open_chooser Escape "Escape did not close the input chooser" \
  "Ctrl+O did not open the input chooser"
xdotool windowfocus --sync "$win"
key_opens ctrl+q "^Exiting from XOL$" quit_question n "the answer No did not close the question" \
  "Ctrl+Q did not ask before quitting"
kill -0 "$pid" 2>/dev/null || fail "the program ended although the answer was No"
xdotool windowfocus --sync "$win"
command "log/;"
xdotool key ctrl+q
window_named "^Exiting from XOL$" >/dev/null && xdotool key y
wait_for_end "when Ctrl+Q was answered Yes"
[ "$failures" -gt 0 ] && { echo "--- log" >&2; cat "$work/keys.log" >&2; }
finish "keys"
