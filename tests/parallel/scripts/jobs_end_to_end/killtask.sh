# Kills from outside, as a user would with kill -9, the one task that the
# daemon of this test runs now (the daemon is the parent of its tasks). On a
# loaded machine the task may take longer than the second to start: it is
# looked for until it runs (a minute at most).
sleep 1
task=""
for _ in $(seq 600); do
  daemon=$(pgrep -f "$(dirname "$PVM_TMP")/hostfile" | head -n 1)
  [ -n "$daemon" ] && task=$(pgrep -P "$daemon" -x xol | head -n 1)
  [ -n "$task" ] && break
  sleep 0.1
done
[ -n "$task" ] && kill -9 "$task"
