#!/usr/bin/env bash
# The menus of the real window driven from the keyboard as a user drives
# them: a data file read through the entry, then Analyze > Show parameters >
# Random addition sequences shows the settings of mult in the text view, and
# Analyze > Traditional search opens its dialog, whose OK runs the search it
# composed, which fills the text view and the tree count. The text is read back through the
# interpreter's own log file; screenshots go to the artifacts folder.
#   menu_commands_window.sh GXOL XOL ARTIFACTS_DIR
set -u
gxol=$1
artifacts=$3/menu_commands
. "$(dirname "$0")/window_steps.bash"

small_matrix >"$work/small.xol"

start
command "log $work/menus.log;"
command "p $work/small.xol;"

# Analyze (Alt+A, which selects its first item) > Show parameters (the
# sixth item) > Random addition sequences (the first item of its submenu).
xdotool key alt+a
sleep 0.5
xdotool key Down Down Down Down Down
sleep 0.2
xdotool key Right
sleep 0.3
screenshot analyze_menu
xdotool key Return
sleep 0.5
screenshot mult_settings

# Analyze > Traditional search (the second item): its dialog opens with OK
# focused, and Return runs the search it composed.
xdotool key alt+a
sleep 0.5
xdotool key Down Return
sleep 1
screenshot search_dialog
xdotool key Return
sleep 1
screenshot after_search
command "log/;"
wait_for_text menus.log "trees retained" || fail "the search did not run"
grep -qF "Settings for multiple random addition sequences:" menus.log ||
  fail "Analyze > Show parameters > Random addition sequences did not show the settings of mult"

close_window
wait_for_end "when its window closed"
[ "$failures" -gt 0 ] && { echo "--- log" >&2; cat "$work/menus.log" >&2; }
finish "menu commands"
