#!/usr/bin/env bash
# One command at a time in the real window, while long searches run on 1000
# taxa of random characters (hard: a search never ends by itself within the
# test): the menus and the tool bar start nothing (Analyze > Traditional
# search and File > Open input file show no dialog, Ctrl+O no chooser); a
# command typed meanwhile, with its Return, waits whole in the entry and runs
# once the search has ended, also when its letters m and p follow the Return
# of the search at once; the keys m and Escape pressed on their own act on
# the search (the question to move on, the stop) and type nothing into the
# entry. Screenshots during and after each search go to the artifacts
# folder. Called by with_display.sh as:
#   one_command_window.sh GXOL XOL ARTIFACTS_DIR
set -u
gxol=$1
artifacts=$3/one_command
. "$(dirname "$0")/window_steps.bash"

# 1000 taxa of 100 random binary characters, the same on every machine.
python3 - >"$work/big.xol" <<'EOF'
import random
r = random.Random(105)
taxa, chars = 1000, 100
print("xread\n%d %d" % (chars, taxa))
for t in range(taxa):
    print("T%d %s" % (t, "".join(r.choice("01") for _ in range(chars))))
print(";")
EOF

lines_of() { grep -cF -- "$2" "$1" 2>/dev/null; }
# The number of the last line of the file that holds the text (0: none).
line_of() {
  local n
  n=$(grep -nF -- "$2" "$1" 2>/dev/null | tail -1 | cut -d: -f1)
  echo "${n:-0}"
}
# No window of that name shows within a second and a half.
no_window() {
  sleep 1.5
  if xdotool search --name "$1" >/dev/null 2>&1; then
    fail "$2"
    xdotool windowactivate --sync "$(xdotool search --name "$1" | head -1)" key --clearmodifiers alt+F4
    window_gone "$1"
    xdotool windowfocus --sync "$win"
  fi
}
# Answers the question box of that title with the key, once it is read.
answer() {
  if [ -n "$(window_named "$1")" ]; then
    sleep 1.2
    xdotool key "$2"
    window_gone "$1" || fail "the key $2 did not answer the box $1"
  else
    fail "no box $1 came"
  fi
}

start
command "log $work/one.log;"
command "p big.xol;"
wait_for_text one.log "Matrix (100x1000" || fail "the data were not read"

# --- A search started with the mouse -----------------------------------------
# Analyze > Traditional search, and Return for the dialog's Ok.
analyze="245 12" traditional="290 62" file="20 12" open_input="60 37"
click_menu "$analyze" "$traditional"
if [ -n "$(window_named "^Search$")" ]; then
  xdotool key Return
  window_gone "^Search$" || fail "Return did not close the search dialog"
else
  fail "Analyze > Traditional search showed no dialog"
fi
sleep 3
# While it runs, the menus start nothing.
click_menu "$analyze" "$traditional"
no_window "^Search$" "Analyze > Traditional search showed its dialog while a search ran"
click_menu "$file" "$open_input"
no_window "^Open Input File$" "File > Open input file showed its chooser while a search ran"
xdotool key ctrl+o
no_window "^Open Input File$" "Ctrl+O showed the input chooser while a search ran"
sleep 1.5
# A command typed while it runs waits in the entry.
typed "quote typed during the menu's search;"
xdotool key Return
sleep 1.5
screenshot menu_search_during
[ "$(lines_of one.log "typed during the menu's search")" = 0 ] ||
  fail "the command typed during the search ran inside it"
# m on its own asks whether to move on; answered yes, the search ends and
# the command typed meanwhile runs, whole, after it.
xdotool key m
answer "^WARNING$" y
wait_for_text one.log "typed during the menu's search" || fail "the command typed during the search never ran"
sleep 1
screenshot menu_search_after
grep -qF "Unknown command" one.log && fail "a key for the search was typed into the entry"
[ "$(lines_of one.log "trees retained")" = 0 ] && fail "the search that moved on kept no trees"

# --- A typed search, and typing on at once -------------------------------------
command "mult = rep 20 hold 1;"
long="quote a line of more than a hundred characters, with m and p inside it, typed on at once: all of it stays;"
typed "$long"
xdotool key Return
sleep 1
screenshot typed_search_during
[ "$(lines_of one.log "all of it stays")" = 0 ] || fail "the line typed on ran inside the typed search"
xdotool key Escape
# The question before a stop, when the settings ask one.
if [ -n "$(window_named "^WARNING$")" ]; then
  sleep 1.2
  xdotool key y
  window_gone "^WARNING$"
fi
wait_for_text one.log "all of it stays" || fail "the line typed on during the typed search never ran"
sleep 1
screenshot typed_search_after
text=${long#quote }
grep -qxF "${text%;}" <(sed "s/ *$//" one.log) || fail "the line typed on did not run whole: $(grep -F "all of it" one.log)"
[ "$(line_of one.log "all of it stays")" -gt "$(line_of one.log "Search was interrupted")" ] ||
  fail "the line typed on ran before the search stopped"
command "log/;"
grep -qF "Unknown command" one.log && fail "an unknown command ran"

close_window
wait_for_end "when its window closed"
[ "$failures" -gt 0 ] && { echo "--- log" >&2; cat "$work/one.log" >&2; }
finish "one command"
