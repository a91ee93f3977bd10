# Kills from outside, as a user would with kill -9, the task of the job
# started last (task 1 of the parallel swap) while its sister swaps.
daemon=$(pgrep -f "$(dirname "$PVM_TMP")/hostfile" | head -n 1)
task=$(pgrep -P "$daemon" -x xol | sort -n | tail -n 1)
[ -n "$task" ] && kill -9 "$task"
