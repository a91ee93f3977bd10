# Kills, as a user would with kill -9, the task of job A once the master's
# log shows it done, while the master's wait goes on for job B. Job A's task
# was started a second before job B's: it is the first of this session's
# tasks. The log is looked at for a minute at most.
. ./session_tasks.sh
for _ in $(seq 600); do
  grep -Eq '^A +0/0 +[a-z]+ +[1-9].* done' run.log 2> /dev/null && break
  sleep 0.1
done
first=""
for task in $(session_tasks); do
  if [ -z "$first" ] || [ "$(started "$task")" -lt "$(started "$first")" ]; then first=$task; fi
done
[ -n "$first" ] && kill -9 "$first"
