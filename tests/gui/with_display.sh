#!/usr/bin/env bash
# Runs a command on a display of its own: a virtual X server (Xvfb) with a
# light window manager (openbox), both started for it and stopped after it,
# so that windows are placed, focused and stacked as on a desktop; with a
# home folder of its own so that the window's history and settings files
# never touch the user's.
#   with_display.sh COMMAND ARGUMENTS...
set -u
# Listing the cases of a test program needs no display.
for a in "$@"; do
  [ "$a" = "--gtest_list_tests" ] && exec "$@"
done
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d /tmp/xol-display-XXXXXX)
# Waits up to 10 s for a server's sign (test -s or -e of a file); a server
# that gives none ends the script with its log.
wait_for_file() {
  local test=$1 file=$2 what=$3 log=$4
  for _ in $(seq 200); do
    [ "$test" "$file" ] && return 0
    sleep 0.05
  done
  echo "with_display.sh: $what did not start" >&2
  cat "$log" >&2
  exit 1
}
xvfb= wm=
# Whatever way the script ends, the servers it started go with it.
trap '[ -n "$wm" ] && kill "$wm" 2>/dev/null; [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$scratch"' EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb=$!
wait_for_file -s "$scratch/display" "the virtual X server" "$scratch/xvfb.log"
export DISPLAY=":$(cat "$scratch/display")"
export GDK_BACKEND=x11 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
mkdir -p "$scratch/home" "$scratch/run"
chmod 700 "$scratch/run"
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" XDG_DATA_HOME="$scratch/home/.local/share"
export XDG_CONFIG_HOME="$scratch/home/.config" XDG_CACHE_HOME="$scratch/home/.cache"
# The same fonts on every machine: DejaVu Sans for the window's labels and
# DejaVu Sans Mono for its text (a test may choose another monospace font
# with the same file, see window_steps.bash).
mkdir -p "$XDG_CONFIG_HOME/fontconfig"
cat >"$XDG_CONFIG_HOME/fontconfig/fonts.conf" <<'FONTS'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="strong"><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="strong"><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
</fontconfig>
FONTS
# The window manager, with its packaged settings; it says it manages the
# screen by making the file "wm" once it has taken over.
openbox --sm-disable --startup "touch $scratch/wm" >"$scratch/openbox.log" 2>&1 &
wm=$!
wait_for_file -e "$scratch/wm" "the window manager" "$scratch/openbox.log"
# GTK, fontconfig and friends keep caches for the life of the process: not
# leaks of ours.
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
"$@"
status=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
wm= xvfb=
exit $status
