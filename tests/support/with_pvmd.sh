#!/usr/bin/env bash
# Runs a command with a PVM daemon of its own: a virtual machine of this one
# host, whose daemon keeps its files (socket, log, the daemon's address) in a
# scratch folder given as PVM_TMP, with a scratch PVM_ROOT beside it that
# lends the installed PVM's programs. The daemon is halted when the command
# ends, whatever its end, and the scratch folder removed. Exits 77 (the test
# is skipped) when no daemon can be started here; else with the command's
# status.
#   with_pvmd.sh COMMAND [ARGUMENTS...]
set -u
installed=${XOL_PVM_INSTALLED:-/usr/lib/pvm3}
if [ ! -x "$installed/lib/pvmd" ]; then
  echo "PVM is not installed ($installed/lib/pvmd missing): skipped" >&2
  exit 77
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/xol-pvm.XXXXXX")
daemon=""
finish() {
  if [ -n "$daemon" ]; then
    # The halt ends the console too: its shell reports that quietly.
    (echo halt | timeout 10 pvm) > /dev/null 2>&1
    for _ in $(seq 100); do
      kill -0 "$daemon" 2> /dev/null || break
      sleep 0.1
    done
    kill -0 "$daemon" 2> /dev/null && kill -9 "$daemon" 2> /dev/null
  fi
  rm -rf "$scratch"
}
trap finish EXIT
trap 'exit 143' TERM INT HUP
mkdir -p "$scratch/root" "$scratch/tmp"
for part in lib conf include; do
  [ -e "$installed/$part" ] && ln -s "$installed/$part" "$scratch/root/$part"
done
export PVM_ROOT=$scratch/root PVM_TMP=$scratch/tmp
# The daemon refuses to run as root unless this is set; the test runs it on
# this host alone.
export PVM_ALLOW_ROOT=yes
# The PVM library keeps a little memory after a process leaves the machine.
export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(cd "$(dirname "$0")" && pwd)/pvm_leaks.supp
hostname > "$scratch/hostfile"
# The daemon closes every descriptor its open-files limit allows in each task
# it starts, before the task runs: under a raised limit (some machines give
# tens of thousands) that alone delays every task by milliseconds. It runs
# under the usual limit of 1024, or the lower one in force.
# It relays messages through blocks of memory that, under the allocator's
# usual thresholds, it maps afresh and gives back for every message: it
# keeps them (the same setting as the program's own processes in a virtual
# machine; the tasks it starts inherit it).
(
  [ "$(ulimit -Sn)" = unlimited ] || [ "$(ulimit -Sn)" -gt 1024 ] && ulimit -Sn 1024
  export GLIBC_TUNABLES=${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.mmap_threshold=16777216:glibc.malloc.trim_threshold=67108864
  exec "$installed/lib/pvmd" "$scratch/hostfile" < /dev/null > "$scratch/daemon.out" 2>&1
) &
daemon=$!
# Not reported as a job of this shell when the halt ends it.
disown "$daemon"
for _ in $(seq 100); do
  ls "$PVM_TMP"/pvmd.* > /dev/null 2>&1 && break
  kill -0 "$daemon" 2> /dev/null || break
  sleep 0.1
done
if ! ls "$PVM_TMP"/pvmd.* > /dev/null 2>&1; then
  echo "The PVM daemon did not start: skipped" >&2
  cat "$scratch/daemon.out" >&2
  exit 77
fi
"$@"
