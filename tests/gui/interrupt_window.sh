#!/usr/bin/env bash
# Escape stops a long run in the real window: implicit enumeration of the 47
# mammals of the examples (hours of work) typed as "ie;" stops within seconds
# of the key, reports how far it went, and the window takes the next command.
# Called by with_display.sh as: interrupt_window.sh GXOL XOL ARTIFACTS_DIR
set -u
gxol=$1
artifacts=$3/interrupt
examples=$(cd "$(dirname "$0")/../../examples" && pwd)
. "$(dirname "$0")/window_steps.bash"

cp "$examples/laurasiatherian-dna.nex" "$work/mammals.nex"
start
command "log $work/interrupt.log;"
command "p mammals.nex;"
wait_for_text interrupt.log "Closing NEXUS file" || fail "the data were not read"
command "ie;"
sleep 4
screenshot enumerating
xdotool key Escape
wait_for_text interrupt.log "NOTE: implicit enumeration completed only" || fail "Escape did not stop the enumeration"
screenshot stopped
command "quote after the stop;"
command "log/;"
wait_for_text interrupt.log "after the stop" || fail "the window did not take the command after the stop"
close_window
wait_for_end "when its window closed"
[ "$failures" -gt 0 ] && { echo "--- log" >&2; cat "$work/interrupt.log" >&2; }
finish "interrupt"
