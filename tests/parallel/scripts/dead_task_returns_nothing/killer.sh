# Kills, as a user would with kill -9, task 0 of this session's job once the
# master's log shows that the task reported holding trees: the master's wait
# has taken the report when the task dies. Task 0 is found as the task of
# the daemon, started after this session's program, that runs a command of
# its own (its sleep); task 1 waits for its master then with no such child.
# The log is looked at for a minute at most.
started() { cut -d ' ' -f 22 "/proc/$1/stat" 2> /dev/null; }
master=$$
while [ "$master" -gt 1 ] && [ "$(cat "/proc/$master/comm" 2> /dev/null)" != xol ]; do
  master=$(cut -d ' ' -f 4 "/proc/$master/stat")
done
since=$(started "$master")
for _ in $(seq 600); do
  grep -Eq '^D +0/0 +doomed +[1-9]' run.log 2> /dev/null && break
  sleep 0.1
done
daemon=$(pgrep -f "$(dirname "$PVM_TMP")/hostfile" | head -n 1)
for candidate in $([ -n "$daemon" ] && pgrep -P "$daemon" -x xol); do
  at=$(started "$candidate")
  [ -n "$at" ] && [ "$at" -ge "$since" ] && pgrep -P "$candidate" > /dev/null && kill -9 "$candidate" && break
done
