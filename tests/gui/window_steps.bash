# Steps shared by the scripts that drive the real window (*_window.sh), which
# source this file after setting gxol and artifacts: a scratch folder that is
# the working folder and goes at the end (with the program, if still running:
# its id in pid), failures counted by fail, and waits for a file's text.
mkdir -p "$artifacts"
work=$(mktemp -d /tmp/xol-window-XXXXXX)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# Waits until the file holds the text (at most about 20 seconds).
wait_for_text() {
  for _ in $(seq 200); do
    grep -qF -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
