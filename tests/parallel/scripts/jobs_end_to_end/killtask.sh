# Kills from outside, as a user would with kill -9, the one task that this
# session's job runs now (the daemon is the parent of its tasks). Tasks of
# the jobs of earlier sessions may still be ending under the same daemon on
# a loaded machine: only a task started after this session's program is
# taken. The task may take longer than the second to start: it is looked for
# until it runs (a minute at most).
started() { cut -d ' ' -f 22 "/proc/$1/stat" 2> /dev/null; }
master=$$
while [ "$master" -gt 1 ] && [ "$(cat "/proc/$master/comm" 2> /dev/null)" != xol ]; do
  master=$(cut -d ' ' -f 4 "/proc/$master/stat")
done
since=$(started "$master")
sleep 1
task=""
for _ in $(seq 600); do
  daemon=$(pgrep -f "$(dirname "$PVM_TMP")/hostfile" | head -n 1)
  for candidate in $([ -n "$daemon" ] && pgrep -P "$daemon" -x xol); do
    at=$(started "$candidate")
    [ -n "$at" ] && [ "$at" -ge "$since" ] && task=$candidate && break
  done
  [ -n "$task" ] && break
  sleep 0.1
done
[ -n "$task" ] && kill -9 "$task"
