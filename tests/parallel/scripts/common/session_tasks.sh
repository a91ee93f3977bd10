# What the cases that kill a task from outside (as a user would, with
# kill -9) share: the tasks of this session's job among the daemon's. Tasks
# of the jobs of earlier sessions may still be ending under the same daemon
# on a loaded machine: only tasks started after this session's program are
# taken.
started() { cut -d ' ' -f 22 "/proc/$1/stat" 2> /dev/null; }
session_program=$$
while [ "$session_program" -gt 1 ] && [ "$(cat "/proc/$session_program/comm" 2> /dev/null)" != xol ]; do
  session_program=$(cut -d ' ' -f 4 "/proc/$session_program/stat")
done
session_start=$(started "$session_program")
# The tasks of the program that the daemon (the parent of every task)
# started after this session's program.
session_tasks() {
  local daemon candidate at
  daemon=$(pgrep -f "$(dirname "$PVM_TMP")/hostfile" | head -n 1)
  for candidate in $([ -n "$daemon" ] && pgrep -P "$daemon" -x xol); do
    at=$(started "$candidate")
    [ -n "$at" ] && [ "$at" -ge "$session_start" ] && echo "$candidate"
  done
}
