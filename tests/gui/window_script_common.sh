# What the *_window.sh scripts share, sourced after each has set gxol, its
# artifacts folder and its scratch folder work: the clean-up of the program
# started and of the scratch folder, failures counted, waiting for text in
# a file, typed commands and screenshots.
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

count_of() { grep -cF -- "$2" "$1" 2>/dev/null; }

# Starts the window program with the arguments and waits for its window
# ("win"), which gets the focus.
start() {
  "$gxol" "$@" >"$work/gxol.out" 2>&1 &
  pid=$!
  win=$(timeout 30 xdotool search --sync --name "XOL 1.6" | head -1)
  if [ -z "$win" ]; then
    echo "FAILED: the window \"XOL 1.6\" did not appear" >&2
    cat "$work/gxol.out" >&2
    exit 1
  fi
  xdotool windowfocus --sync "$win"
}

# Closes the window and waits for the program to end; fails unless it ends
# with status 0.
close_window() {
  xdotool windowclose "$win" 2>/dev/null
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "the program did not end when its window closed"
  wait "$pid"
  local status=$?
  pid=
  [ "$status" -eq 0 ] || fail "the program ended with status $status"
}

# Types a command into the entry (which has the focus) and presses Enter.
# While a command runs the entry takes no keys: short commands are done
# within the pause after them.
command() {
  xdotool type --delay 15 -- "$1"
  xdotool key Return
  sleep 0.3
}

screenshot() { import -window root "$artifacts/$1.png" || fail "no screenshot $1"; }
