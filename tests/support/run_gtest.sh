#!/usr/bin/env bash
# Runs the cases of one GoogleTest program as one test, naming every case
# that fails.
#   run_gtest.sh PROGRAM           all cases in one process; a case that does
#                                  not pass there (it failed, or the process
#                                  ended in it) runs again alone in a fresh
#                                  process, and the test fails when it fails
#                                  there too; the cases after it that did not
#                                  pass go on in a fresh shared process
#   run_gtest.sh --each PROGRAM    every case in a process of its own, one
#                                  after another (cases that start daemons or
#                                  windows of their own)
#   run_gtest.sh --each --fresh-home PROGRAM
#                                  each case also with a home folder of its
#                                  own (HOME and the XDG folders of settings,
#                                  data and caches), as the window keeps its
#                                  history and settings there
# A case passes as it would alone: the shared process only saves the start
# of a process per case. Exits 0 when every case passed or was skipped, 77
# when every case was skipped, else 1.
set -u
each=0
fresh_home=0
if [ "${1:-}" = "--each" ]; then
  each=1
  shift
fi
if [ "${1:-}" = "--fresh-home" ]; then
  fresh_home=1
  shift
fi
program=$1
shift
# The test's name in messages: its file, for a program of several test files
# that runs the cases of the one XOL_TEST_FILE names.
label=$(basename "${XOL_TEST_FILE:-$program}" .cpp)
out=$(mktemp)
homes=$(mktemp -d)
trap 'rm -f "$out"; rm -rf "$homes"' EXIT

# The cases of the program, one "Suite.Case" a line (a parameterized case
# under the name its table gives it).
list_cases() {
  local listing
  listing=$("$program" --gtest_list_tests) || {
    echo "$label: its cases could not be listed"
    return 1
  }
  sed -e 's/ *#.*//' <<< "$listing" | awk '
    /^[^ ]/ { suite = $0; next }
    /^  /   { sub(/^ +/, ""); if ((suite $0) !~ /(^|\.)DISABLED_/) print suite $0 }'
}

# Runs one case alone, its output shown; the case's name goes to the list of
# failures ($failed) or skips ($skipped).
failed=()
skipped=()
passed=0
run_alone() {
  local name=$1 status
  if [ "$fresh_home" = 1 ]; then
    local home
    home=$(mktemp -d "$homes/home-XXXXXX")
    HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache \
      "$program" --gtest_filter="$name" > "$out" 2>&1
    status=$?
    rm -rf "$home"
  else
    "$program" --gtest_filter="$name" > "$out" 2>&1
    status=$?
  fi
  cat "$out"
  if [ "$status" != 0 ]; then
    failed+=("$name")
  elif grep -q '^\[  SKIPPED \] ' "$out"; then
    skipped+=("$name")
  else
    passed=$((passed + 1))
  fi
}

if [ "$each" = 1 ]; then
  cases=$(list_cases) || exit 1
  for name in $cases; do
    run_alone "$name"
  done
else
  "$program" > "$out" 2>&1
  status=$?
  cat "$out"
  if [ "$status" = 0 ]; then
    # A program whose every case was skipped is reported skipped.
    grep -q '^\[       OK \] ' "$out" || ! grep -q '^\[  SKIPPED \] ' "$out" || exit 77
    exit 0
  fi
  cases=$(list_cases) || exit 1
  mapfile -t remaining <<< "$cases"
  # The first case that did not pass in the shared process (it failed, or
  # the process ended in it) runs alone; the cases after it that did not
  # pass run again in a fresh shared process, and so on.
  while :; do
    passed=$((passed + $(grep -c '^\[       OK \] ' "$out")))
    declare -A done_cases=()
    while IFS= read -r name; do
      done_cases[$name]=1
    done < <(sed -n -E 's/^\[ +(OK|SKIPPED) \] ([^ ]+).*/\2/p' "$out")
    first=""
    rest=()
    for name in "${remaining[@]}"; do
      if [ -z "$first" ]; then
        [ -z "${done_cases[$name]:-}" ] && first=$name
      elif [ -z "${done_cases[$name]:-}" ]; then
        rest+=("$name")
      fi
    done
    unset done_cases
    if [ -z "$first" ]; then
      # Every case passed, yet the process failed (a leak found at its end):
      # each case alone finds the one at fault.
      echo "=== $label: the process failed after its cases passed; each case alone:"
      for name in "${remaining[@]}"; do
        echo "=== $name (alone)"
        run_alone "$name"
      done
      break
    fi
    echo "=== $first did not pass in the shared process; alone:"
    run_alone "$first"
    [ ${#rest[@]} -eq 0 ] && break
    remaining=("${rest[@]}")
    echo "=== $label: the ${#rest[@]} cases after it that did not pass, in a fresh process:"
    "$program" --gtest_filter="$(IFS=:; echo "${rest[*]}")" > "$out" 2>&1
    status=$?
    cat "$out"
    if [ "$status" = 0 ]; then
      passed=$((passed + $(grep -c '^\[       OK \] ' "$out")))
      break
    fi
  done
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "=== $label: ${#failed[@]} failed:"
  printf '[  FAILED  ] %s\n' "${failed[@]}"
  exit 1
fi
if [ ${#skipped[@]} -gt 0 ]; then
  echo "=== $label: skipped:"
  printf '[  SKIPPED ] %s\n' "${skipped[@]}"
  [ "$passed" = 0 ] && exit 77
fi
exit 0
