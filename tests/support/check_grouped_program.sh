#!/usr/bin/env bash
# Checks that a test program made of several test files (one grouped unit)
# runs the cases of one file as that file's own program would.
#   check_grouped_program.sh UNIT PROGRAM
# UNIT is the unit the build made (its #include lines name the files),
# PROGRAM the program linked from it.
set -u
unit=$1
program=$2
status=0
fail() {
  echo "FAILED: $*"
  status=1
}
# The cases a listing names, "Suite.Case" a line.
cases_of() {
  sed -e 's/ *#.*//' | awk '/^[^ ]/ { suite = $0; next } /^  / { sub(/^ +/, ""); print suite $0 }'
}
list() {
  "$program" --gtest_list_tests "$@" | cases_of
}

mapfile -t files < <(sed -n 's/^#include "\(.*\)"$/\1/p' "$unit")
[ ${#files[@]} -ge 2 ] || fail "$unit names fewer than two files"
all=$(list | sort)
[ -n "$all" ] || fail "$program lists no case"
union=""
for file in "${files[@]}"; do
  mine=$(XOL_TEST_FILE=$file list | sort)
  [ -n "$mine" ] || fail "$file: no case listed"
  # No case of the file is a case of another file of the unit.
  [ -z "$(comm -12 <(printf '%s\n' "$union") <(printf '%s\n' "$mine") | sed '/^$/d')" ] || fail "$file: a case listed for two files"
  union=$(printf '%s\n%s\n' "$union" "$mine" | sed '/^$/d' | sort)
  # Every case listed for the file is defined in it.
  while IFS= read -r name; do
    test_name=${name#*.}
    test_name=${test_name%%/*}
    grep -q "\b${test_name}\b" "${XOL_SOURCE_DIR}/$file" || fail "$file: lists $name, which it does not define"
  done <<< "$mine"
done
[ "$union" = "$all" ] || fail "the files' cases together are not the program's cases"

# A filter is applied within the file's cases.
first=${files[0]}
second=${files[1]}
mine=$(XOL_TEST_FILE=$first list)
one=$(head -n 1 <<< "$mine")
other=$(XOL_TEST_FILE=$second list | head -n 1)
[ "$(XOL_TEST_FILE=$first list --gtest_filter='*')" = "$mine" ] || fail "filter '*' changes the file's cases"
[ -z "$(XOL_TEST_FILE=$first list --gtest_filter="$other")" ] || fail "a case of $second runs as one of $first"
[ "$(XOL_TEST_FILE=$first list --gtest_filter="$one:$other")" = "$one" ] || fail "filter '$one:$other' within $first"
[ "$(XOL_TEST_FILE=$first list --gtest_filter="-$one")" = "$(tail -n +2 <<< "$mine")" ] || fail "filter '-$one' within $first"
ran=$(XOL_TEST_FILE=$first "$program" --gtest_filter="$one" | grep -c '^\[ RUN')
[ "$ran" = 1 ] || fail "running $one alone ran $ran cases"
# A file that is not one of the program's is refused.
if out=$(XOL_TEST_FILE=tests/no_such_test.cpp "$program" 2>&1); then
  fail "a file the program does not hold was accepted"
fi
grep -q "no case of this program is in tests/no_such_test.cpp" <<< "$out" || fail "refusal not named: $out"
exit $status
