#!/usr/bin/env bash
# The menus in the real window: typed menus run from the command entry reach
# and list the menu bar, the settings file is written when the window ends
# and read back at the next start, and a damaged one is refused on the
# terminal. Called by with_display.sh as: menus_window.sh GXOL XOL ARTIFACTS.
set -u
gxol=$1
artifacts=$3/menus
mkdir -p "$artifacts"
settings=$HOME/.xol_guistory
fail() {
  echo "menus_window.sh: $*" >&2
  exit 1
}

# Starts gxol, types the line into its command entry, waits, and ends it with
# "quit" typed the same way. Terminal output in $artifacts/$1.out.
session() {
  local name=$1 line=$2
  "$gxol" > "$artifacts/$name.out" 2> "$artifacts/$name.err" &
  local pid=$!
  local wid
  wid=$(xdotool search --sync --name "XOL 1.6" | head -1)
  sleep 1
  xdotool windowfocus --sync "$wid"
  xdotool type --delay 5 "$line"
  xdotool key Return
  sleep 1.5
  import -window root "$artifacts/$name.png" 2> /dev/null
  xdotool type --delay 5 "quit"
  xdotool key Return
  for _ in $(seq 50); do
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.1
  done
  kill "$pid" 2> /dev/null && fail "$name: gxol did not end on quit"
  wait "$pid" 2> /dev/null
}

rm -f "$settings"
log=$HOME/menus.log
# (Commands that fail are left to the in-process tests: their message box
# would wait for an answer.)
session first "log $log; menu+; menu set/stop=y; menu file/command=y; menu format; log/;"
[ -s "$log" ] || fail "no log of the typed menus"
grep -q "^All menu options (options now available marked with +):" "$log" || fail "no listing"
grep -q "^   File  *(+)  (F)" "$log" || fail "File not listed as available"
grep -q "^   Trees  *(-)  (T)" "$log" || fail "Trees listed as available without data"
grep -q "^Menu Option: Settings > Stopwatch" "$log" || fail "Stopwatch not reached"
grep -q "^Menu Option: File > Command Line" "$log" || fail "File > Command Line not reached"
grep -q "^Options now available under Format:" "$log" || fail "the Format menu was not listed"
grep -q "^      Display$" "$log" || fail "Format > Display not listed"
[ "$(stat -c %s "$settings" 2> /dev/null)" = 85 ] || fail "the settings file was not written at the end"

# The file read back at the next start says nothing on the terminal.
session second "menu;"
grep -q "unexpected values\|obsolete" "$artifacts/second.out" && fail "a good settings file was refused"

# A settings file of another size is refused on the terminal, and replaced at the end.
head -c 86 /dev/zero > "$settings"
session third "menu;"
grep -q "File ~/.xol_guistory seems to be obsolete." "$artifacts/third.out" || fail "a file of 86 bytes was taken"
[ "$(stat -c %s "$settings")" = 85 ] || fail "the obsolete settings file was not replaced"

# A file whose flags hold values above 1 is read with a warning naming it.
printf '\x07' | dd of="$settings" bs=1 seek=3 conv=notrunc 2> /dev/null
session fourth "menu;"
grep -q "History file (\"$settings\") contains some unexpected values." "$artifacts/fourth.out" ||
  fail "a damaged flag was not reported"
exit 0
