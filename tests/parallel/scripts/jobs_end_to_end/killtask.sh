# Kills from outside, as a user would with kill -9, the one task that this
# session's job runs now. The task may take longer than the second to start:
# it is looked for until it runs (a minute at most).
. ./session_tasks.sh
sleep 1
task=""
for _ in $(seq 600); do
  task=$(session_tasks | head -n 1)
  [ -n "$task" ] && break
  sleep 0.1
done
[ -n "$task" ] && kill -9 "$task"
