# Leaves under the daemon a stand-in for a task of an earlier session that is
# still ending (as on a loaded machine): a process named as the program's
# tasks, that the daemon ends when it halts.
cp "$(command -v sleep)" ./xol
(echo "spawn $PWD/xol 300"; sleep 1; echo quit) | pvm > /dev/null 2>&1
