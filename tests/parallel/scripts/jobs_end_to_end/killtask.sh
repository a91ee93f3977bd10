# Kills from outside, as a user would with kill -9, the one task that the
# daemon of this test runs now (the daemon is the parent of its tasks).
sleep 1
daemon=$(pgrep -f "$(dirname "$PVM_TMP")/hostfile" | head -n 1)
task=$(pgrep -P "$daemon" -x xol | head -n 1)
[ -n "$task" ] && kill -9 "$task"
