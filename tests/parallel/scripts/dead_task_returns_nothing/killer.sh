# Kills, as a user would with kill -9, task 0 of this session's job once the
# master's log shows that the task reported holding trees: the master's wait
# has taken the report when the task dies. Task 0 is the task that runs a
# command of its own (its sleep); task 1 waits for its master then with no
# such child. The log is looked at for a minute at most.
. ./session_tasks.sh
for _ in $(seq 600); do
  grep -Eq '^D +0/0 +doomed +[1-9]' run.log 2> /dev/null && break
  sleep 0.1
done
for task in $(session_tasks); do
  pgrep -P "$task" > /dev/null && kill -9 "$task" && break
done
