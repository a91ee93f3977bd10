#!/usr/bin/env bash
# Escape stops a long run in the real window: implicit enumeration of the 47
# mammals of the examples (hours of work), typed as "ie;" or started with the
# mouse (Analyze > Implicit enumeration and its dialog's Ok), stops within
# seconds of the key and reports how far it went, and the keys typed next go
# to the command entry; while it runs, the status line says which keys work. Called by with_display.sh as:
#   interrupt_window.sh GXOL XOL ARTIFACTS_DIR
set -u
gxol=$1
artifacts=$3/interrupt
examples=$(cd "$(dirname "$0")/../../examples" && pwd)
. "$(dirname "$0")/window_steps.bash"

count_of() { grep -cF -- "$2" "$1" 2>/dev/null; }

cp "$examples/laurasiatherian-dna.nex" "$work/mammals.nex"
start
command "log $work/interrupt.log;"
command "p mammals.nex;"
wait_for_text interrupt.log "Closing NEXUS file" || fail "the data were not read"
command "ie;"
sleep 4
# While the search runs, the end of the status line says which keys work:
# a text wider than the count of lines shown there afterwards.
during=$(status_end_width enumerating)
xdotool key Escape
wait_for_text interrupt.log "NOTE: implicit enumeration completed only" || fail "Escape did not stop the enumeration"
sleep 1
after=$(status_end_width stopped)
[ "${during:-0}" -gt "$((${after:-0} + 60))" ] ||
  fail "the status line did not show the keys of a running search ($during pixels of text, $after after it)"
command "quote after the stop;"
wait_for_text interrupt.log "after the stop" || fail "the window did not take the command after the stop"

# Analyze (the fifth title of the menu bar) > Implicit enumeration (the
# first item of its menu), with the mouse; Return presses the dialog's Ok.
click_menu "245 12" "290 37"
if [ -n "$(window_named "^Search trees by implicit enumeration$")" ]; then
  xdotool key Return
  window_gone "^Search trees by implicit enumeration$" || fail "Return did not close the dialog"
else
  fail "Analyze > Implicit enumeration showed no dialog"
fi
sleep 4
xdotool key Escape
for _ in $(seq 200); do
  [ "$(count_of interrupt.log "NOTE: implicit enumeration completed only")" = 2 ] && break
  sleep 0.1
done
[ "$(count_of interrupt.log "NOTE: implicit enumeration completed only")" = 2 ] ||
  fail "Escape did not stop the enumeration started with the mouse"
command "quote typed after the stop of the menu's run;"
command "log/;"
wait_for_text interrupt.log "typed after the stop of the menu's run" ||
  fail "the keys typed after the stop of a run started with the mouse did not reach the entry"
close_window
wait_for_end "when its window closed"
[ "$failures" -gt 0 ] && { echo "--- log" >&2; cat "$work/interrupt.log" >&2; }
finish "interrupt"
