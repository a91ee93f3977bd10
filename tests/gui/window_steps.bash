# Steps shared by the scripts that drive the real window (*_window.sh), which
# source this file after setting gxol and artifacts: a scratch folder that is
# the working folder and goes at the end (with the program, if still running:
# its id in pid), failures counted by fail, waits for a file's text and for
# the end of the program, the program started, commands typed, screenshots,
# and the end of the script.
mkdir -p "$artifacts"
work=$(mktemp -d /tmp/xol-window-XXXXXX)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# Waits until the file holds the text (at most about 20 seconds).
wait_for_text() {
  for _ in $(seq 200); do
    grep -qF -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# Waits (at most about 10 seconds) for the program to end, with status 0;
# otherwise a failure, after which says when it should have ended.
wait_for_end() {
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    fail "the program did not end $1"
    return
  fi
  wait "$pid"
  local status=$?
  pid=
  [ "$status" -eq 0 ] || fail "the program ended with status $status"
}

# Starts the window program with the arguments and waits for its window
# (its id in win), which gets the focus.
start() {
  "$gxol" "$@" >"$work/gxol.out" 2>&1 &
  pid=$!
  win=$(timeout 90 xdotool search --sync --name "XOL 1.6" | head -1)
  if [ -z "$win" ]; then
    echo "FAILED: the window \"XOL 1.6\" did not appear" >&2
    cat "$work/gxol.out" >&2
    exit 1
  fi
  xdotool windowfocus --sync "$win"
}

# Types text at the speed of a person (80 ms a key) into the window that
# has the keyboard.
# The small data set of the window tests: 5 taxa of 4 characters.
small_matrix() { printf 'xread\n4 5\nA 0000\nB 0011\nC 1111\nD 1100\nE 0110\n;\n'; }

typed() { xdotool type --delay 80 -- "$1"; }

# Types a command into the entry (which has the focus) and presses Enter.
# A line typed while a command runs waits in the entry until it has ended:
# short commands are done within the pause after them.
command() {
  typed "$1"
  xdotool key Return
  sleep 0.3
}

# Clicks with the mouse, as a person does, at each point of the main window
# in turn (x and y from its top left corner): a title of the menu bar, then
# the items of its menus and submenus. The pointer rests on each item a
# moment, as a person's does, so that its submenu opens.
click_menu() {
  local point
  for point in "$@"; do
    # shellcheck disable=SC2086
    xdotool mousemove --window "$win" $point
    sleep 0.4
    xdotool click 1
    sleep 0.4
  done
}

# Waits (at most about 20 seconds) for a window of that name; its id.
window_named() { timeout 20 xdotool search --sync --name "$1" 2>/dev/null | head -1; }

# Waits (at most about 20 seconds) until no window has that name.
window_gone() {
  for _ in $(seq 200); do
    xdotool search --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}

# Closes the window as a person does, through the window manager (its key
# for closing the active window), and answers yes when the program asks
# whether to exit, once the question is read (a key that comes on the heels
# of the keys typed before is typed on, not an answer). (Destroying the X window from outside, as xdotool's
# windowclose does, is no user's way to close it: GTK may still draw into
# the window it lost, and the X error that follows ends the program.)
close_window() {
  xdotool windowactivate --sync "$win" 2>/dev/null
  xdotool key --clearmodifiers alt+F4
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || return 0
    if xdotool search --name "^Exiting from XOL$" >/dev/null 2>&1; then
      sleep 1.2
      xdotool key y
      return 0
    fi
    sleep 0.1
  done
}

# Makes the family the monospace font of the programs started from now on
# (the font of the text view); a family the machine lacks is a failure.
use_monospace() {
  sed -i "s|<family>monospace</family><prefer><family>[^<]*</family>|<family>monospace</family><prefer><family>$1</family>|" \
    "$XDG_CONFIG_HOME/fontconfig/fonts.conf"
  local got
  got=$(fc-match -f '%{family[0]}' monospace)
  [ "$got" = "$1" ] || fail "the font $1 is not installed (monospace is $got)"
}

screenshot() { import -window root "$artifacts/$1.png" || fail "no screenshot $1"; }

# A screenshot, and the width in pixels of the text at the right end of the
# status line (the last of its four cells, whose text keeps to the right:
# the rightmost 210 pixels, wider than any text of that cell and clear of
# the log cell before it), taken from a picture of the main window alone:
# the dark pixels of the text, not the light ones of the frames around.
status_end_width() {
  screenshot "$1"
  local shot="$work/$1-window.png" w h
  import -window "$win" "$shot" || return
  w=$(identify -format "%w" "$shot")
  h=$(identify -format "%h" "$shot")
  convert "$shot" -crop "210x22+$((w - 210))+$((h - 22))" +repage -colorspace gray -threshold 30% -trim \
    -format "%w" info:
}

# Ends the script: with failures, the program's output and their count.
finish() {
  if [ "$failures" -gt 0 ]; then
    echo "--- program output" >&2
    cat "$work/gxol.out" >&2
    echo "$failures failed" >&2
    exit 1
  fi
  echo "$1: all checks passed"
}
