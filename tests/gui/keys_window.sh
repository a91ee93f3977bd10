#!/usr/bin/env bash
# The keyboard in the real window, as a person uses it: after the tree view
# is entered with the mouse (Trees > View) or by the typed menu, and left
# with Escape, that Escape is spent: the next command started with the mouse
# (Analyze > Traditional search, File > Saving Trees to file > Parenthetical
# trees) runs to its end, and typed commands go to the command entry again;
# the common menu items answer to the keys of GTK programs (Ctrl+O opens the
# input chooser, Ctrl+S says that a tree file is open rather than ask for
# another, Ctrl+Q asks before quitting, and answered No keeps the open tree
# file). Screenshots go to the artifacts folder. Called by with_display.sh
# as: keys_window.sh GXOL XOL ARTIFACTS_DIR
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

# --- Trees > View with the mouse, Escape, then commands ---------------------
# The menu bar is at the top of the window: Trees is its second title and
# View the first item of its menu; Analyze is the fifth, Traditional search
# the second item of its menu; File is the first, and Parenthetical trees the
# first item of the submenu of Saving Trees to file, its seventh item.
trees=(62 12) view=(86 37)
analyze=(245 12) traditional=(290 62)
file=(20 12) saving_trees=(60 188) parenthetical=(348 188)
xdotool mousemove --window "$win" "${trees[@]}" click 1
sleep 0.8
screenshot trees_menu
xdotool mousemove --window "$win" "${view[@]}" click 1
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
# A search started with the mouse and its dialog's Ok: the Escape that left
# the view does not interrupt it, and the trees it finds stay.
click_menu "${analyze[*]}" "${traditional[*]}"
if [ -n "$(window_named "^Search$")" ]; then
  xdotool key Return
  window_gone "^Search$" || fail "Return did not close the search dialog"
else
  fail "Analyze > Traditional search showed no dialog"
fi
sleep 1
command "quote typed after the tree view;"
wait_for_text keys.log "typed after the tree view" || fail "the command typed after leaving the tree view went nowhere"
grep -qF "User interrupt" keys.log && fail "the Escape that left the tree view interrupted the next command"
[ "$(grep -cF "trees retained" keys.log)" = 2 ] || fail "the search started with the mouse after the tree view found no trees"

# The view entered by the typed menu and left with Escape; then the trees
# saved with the mouse: the file holds them and is closed by the next
# command.
command "menu trees/view;"
sleep 1
screenshot typed_tree_view
xdotool key Escape
sleep 0.5
click_menu "${file[*]}" "${saving_trees[*]}" "${parenthetical[*]}"
if [ -n "$(window_named "^Save Trees to File...$")" ]; then
  # The chooser opens in the working folder.
  sleep 0.5
  typed "saved.tre"
  sleep 0.3
  screenshot tree_file_chooser
  xdotool key Return
  window_gone "^Save Trees to File...$" || fail "Return did not close the tree file chooser"
else
  fail "File > Saving Trees to file > Parenthetical trees showed no chooser"
fi
sleep 1
command "tsave/;"
wait_for_text keys.log "Closing $work/saved.tre (with" || fail "the tree file opened with the mouse was not closed"
grep -qF "Closing $work/saved.tre (with 0 trees saved)" keys.log &&
  fail "the trees saved with the mouse after the tree view: $(cat "$work/saved.tre" 2>&1)"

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
# With a tree file open, Ctrl+S (Parenthetical trees) says at once that no
# other can be opened, and asks for no name.
command "tsave *kept.tre; save;"
xdotool key ctrl+s
if [ -n "$(window_named "^Error$")" ]; then
  screenshot tree_file_open
  xdotool key Return
  window_gone "^Error$" || fail "Return did not close the error box"
fi
if xdotool search --name "^Save Trees to File...$" >/dev/null 2>&1; then
  fail "Ctrl+S asked for the name of a tree file while one was open"
  xdotool key Escape
  window_gone "^Save Trees to File...$"
fi
xdotool windowfocus --sync "$win"
# Quit answered No leaves the tree file open: the next save goes on in it.
key_opens ctrl+q "^Exiting from XOL$" quit_question n "the answer No did not close the question" \
  "Ctrl+Q did not ask before quitting"
kill -0 "$pid" 2>/dev/null || fail "the program ended although the answer was No"
xdotool windowfocus --sync "$win"
command "save;"
command "log/;"
xdotool key ctrl+q
window_named "^Exiting from XOL$" >/dev/null && xdotool key y
wait_for_end "when Ctrl+Q was answered Yes"
grep -qF "Can't open new file: Tree file kept.tre open" keys.log || fail "Ctrl+S with a tree file open said nothing"
grep -qF "Must open treefile first!" keys.log && fail "Quit answered No closed the tree file"
[ "$(grep -cF "trees saved to kept.tre" keys.log)" = 2 ] || fail "the saves before and after Quit answered No"
[ "$(tail -c 9 kept.tre)" = ";
proc/;" ] || fail "the tree file was not ended when the program quit: $(cat kept.tre)"
[ "$failures" -gt 0 ] && { echo "--- log" >&2; cat "$work/keys.log" >&2; }
finish "keys"
