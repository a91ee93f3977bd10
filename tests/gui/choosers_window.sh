#!/usr/bin/env bash
# The window's choosers and boxes as a user meets them: the tree file's
# chooser asks where to save the trees; the about box shows the program's
# picture; a question box is wide enough for its title; a number typed in a
# selection of characters, with Return, chooses that character and leaves
# the selection open; the output file keeps the extension typed for it; File
# > Open input file opens in the working folder and lists the shipped NEXUS
# example first, which Return reads. Screenshots go to the artifacts folder.
#   choosers_window.sh GXOL XOL ARTIFACTS_DIR
set -u
gxol=$1
artifacts=$3/choosers
here=$(cd "$(dirname "$0")" && pwd)
ink_tool=$here/screen_ink.py
. "$here/window_steps.bash"

cp "$here/../../examples/laurasiatherian-dna.nex" "$work/"
cat >"$work/small.xol" <<'EOF'
xread
'Five characters'
5 4
A 00000
B 01011
C 11101
D 10110
;
tread (0 (1 (2 3)));
EOF

# Waits for a window of the name, gives it the focus; its id in found and its
# place and size in X, Y, WIDTH and HEIGHT.
focus_named() {
  found=$(window_named "$1")
  [ -n "$found" ] || return 1
  # Found as soon as it exists: keys go to it once it has the focus.
  for _ in $(seq 40); do
    sleep 0.25
    xdotool windowactivate --sync "$found" 2>/dev/null
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$found" ] && break
  done
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$found")"
}

start small.xol
command "log session.log;"

# The tree file's chooser asks for a file to save the trees in.
command "menu file/saving trees to file/parenthetical trees;"
if focus_named "^Save Trees to File...$"; then
  screenshot tree_file_chooser
  typed "saved"
  sleep 0.5  # a pause before Return, as a person makes: the chooser completes names as they are typed
  xdotool key Return
  window_gone "^Save Trees to File...$" || fail "the tree file's chooser stayed"
  xdotool windowfocus --sync "$win"
  command "tsave/;"
  grep -q "^tread" saved.tre 2>/dev/null || fail "the trees were not saved to saved.tre"
else
  fail "no chooser titled \"Save Trees to File...\" for the tree file"
  screenshot no_tree_file_chooser
  xdotool key Escape
fi
xdotool windowfocus --sync "$win"

# Help > About: the program's picture, of coloured discs, not a broken image.
command "menu help/about;"
if focus_named "^About"; then
  screenshot about
  red=$(python3 "$ink_tool" colour "$artifacts/about.png" "$X" "$Y" $((X + WIDTH)) $((Y + HEIGHT)) 200 40 40)
  [ "$red" -gt 100 ] || fail "the about box shows no picture of the program"
  xdotool key Escape
  window_gone "^About" || fail "Escape left the about box open"
else
  fail "Help > About showed no box"
fi
xdotool windowfocus --sync "$win"

# A question box (the tags erased) is as wide as the one-button box, with
# room for its title beside the buttons of its frame.
command "ttags *0; ttags -;"
if focus_named "^WARNING$"; then
  screenshot question
  [ "$WIDTH" -ge 300 ] || fail "the question box \"WARNING\" is only $WIDTH pixels wide"
  xdotool key n
else
  fail "no question before the tags were erased"
fi
xdotool windowfocus --sync "$win"

# Optimize > Character scores, Select characters: 2 typed and Return choose
# character 2; the selection stays open until Ok.
command "log scores.log;"
command "menu optimize/character scores;"
if focus_named "^Character scores$"; then
  scores=$found
  xdotool mousemove --window "$scores" 219 70 click 1
  if focus_named "^Select Characters$"; then
    select=$found
    xdotool mousemove --window "$select" $((WIDTH / 2)) $((HEIGHT - 59)) click 1
    typed "2"
    xdotool key Return
    sleep 1
    screenshot select_typed
    if xdotool search --name "^Select Characters$" >/dev/null 2>&1; then
      xdotool mousemove --window "$select" $((WIDTH - 70)) $((HEIGHT - 22)) click 1
      window_gone "^Select Characters$" || fail "Ok left the selection open"
    else
      fail "Return after a number closed the selection"
    fi
    xdotool windowfocus --sync "$scores" 2>/dev/null
    xdotool key Return
    window_gone "^Character scores$" || fail "the character scores dialog stayed"
  else
    fail "no selection of characters"
  fi
else
  fail "Optimize > Character scores showed no dialog"
fi
xdotool windowfocus --sync "$win"
command "log/;"
# The scores of character 2 alone: "--" for the characters not chosen.
wait_for_text scores.log "Tree 0, total length" || fail "no character scores"
grep -qE '│ *0│ *--│ *--│ *[0-9]+│ *--│ *--│' scores.log || fail "not character 2 alone scored: $(cat scores.log)"

# The tool bar's second button opens the output file: "run.log" typed stays
# "run.log".
sleep 1
xdotool mousemove --window "$win" 89 55 click 1
if focus_named "^Open Output File...$"; then
  typed "run.log"
  sleep 0.5
  xdotool key Return
  window_gone "^Open Output File...$" || fail "the output chooser stayed"
  xdotool windowfocus --sync "$win"
  command "quote into the log;"
else
  fail "the tool bar showed no output chooser"
fi

# File > Open input file, the first item of the File menu: the working
# folder's NEXUS file is listed first (before saved.tre and small.xol), and
# Return opens it.
xdotool key alt+f
sleep 0.5
xdotool key Return
if focus_named "^Open Input File$"; then
  sleep 1
  screenshot input_chooser
  xdotool key Return
  # Yes to the question whether the data read before may go.
  focus_named "^WARNING$" && xdotool key y
  if ! wait_for_text run.log "Reading file $work/laurasiatherian-dna.nex as NEXUS"; then
    fail "the NEXUS file of the working folder was not listed and read"
    xdotool key Escape
  fi
else
  fail "File > Open input file showed no chooser"
fi
xdotool windowfocus --sync "$win"
command "log/;"
# The log reaches its name when it is closed.
wait_for_text run.log "into the log" || fail "the output file typed as run.log is not there: $(ls)"
[ -e run.log.out ] && fail "the output file got another extension"

close_window
wait_for_end "when its window closed"
finish "choosers"
