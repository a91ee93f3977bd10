#!/usr/bin/env bash
# Installs what is missing (Debian packages), then builds the program.
#   ./build.sh          builds build/bin/xol
#   ./build.sh --test   builds the tests with AddressSanitizer and
#                       UndefinedBehaviorSanitizer in build-tests/ and runs them,
#                       then builds the fuzz targets with clang in build-fuzz/
#                       and runs each briefly on its seed corpus
set -euo pipefail
cd "$(dirname "$0")"

# PVM 3 (the library, its header, and the daemon and console that parallel
# runs and their tests talk to).
packages=(build-essential cmake ninja-build pkg-config libgtest-dev libncurses-dev libreadline-dev libgtk-3-dev
  libglib2.0-dev-bin libeigen3-dev pvm pvm-dev libpvm3)
# The test command also checks the formatting and runs the fuzz targets
# (clang with libFuzzer); it compiles through ccache.
# The window tests run the window on a virtual X display under a light window
# manager, type into it and take screenshots of it. A headless browser draws the SVG files of tree tags.
# They set their fonts (DejaVu, and for the text view Noto Sans Mono and
# Liberation Mono as well), so that they give one answer on any machine.
# DendroPy and ape (R) read the NEXUS files that export writes and write
# files for the NEXUS importer; Biopython writes such files too.
if [ "${1:-}" = "--test" ]; then
  packages+=(ccache clang-format clang libclang-rt-14-dev xvfb openbox xdotool imagemagick chromium python3-dendropy python3-biopython r-cran-ape fonts-wqy-microhei fonts-dejavu-core fonts-noto-mono fonts-liberation2)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc)
if [ "${1:-}" = "--test" ]; then
  # The compiler cache lives outside the clone, so that a later run on the
  # same machine (a fresh clone too) compiles only what changed. Paths are
  # hashed relative to the clone. A cache or launcher chosen by the caller
  # is kept.
  if [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ] && command -v ccache > /dev/null; then
    export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
    cache_home=${XDG_CACHE_HOME:-${HOME:+$HOME/.cache}}
    export CCACHE_DIR=${CCACHE_DIR:-${cache_home:-/var/cache}/xol-ccache}
    export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
    export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-10G}
  fi
  # The tests' precompiled headers are cached too: ccache must then leave
  # the time macros and the defines inside them out of its comparisons.
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros}
  # Every source file is formatted as the repository's .clang-format says.
  git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
  # The benchmarks are never part of the test run: not built here.
  cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=Debug -DXOL_SANITIZE=ON -DXOL_BENCH=OFF
  cmake --build build-tests -j "$jobs"
  # Every reader of outside input is fuzzed for a few seconds from its seeds
  # after the tests. Its targets are built with clang while the tests run, at
  # the lowest priority, in a process group of their own: the tests that wait
  # on windows, daemons and their own time-outs leave the processors idle
  # for long stretches, and the tests keep the processors whenever they
  # want them. Only the fuzz targets and what they link are built, optimised
  # at the level usual for fuzzing with the sanitizers (-O1: about as many
  # executions a second as -O2 gives them, for less compiling); the debug
  # information holds line tables only (enough for the file and line of
  # every frame a finding reports). Where the kernel groups the processes of
  # each session for its scheduler, the new session's group is given the
  # lowest priority as well: else it would get an even share of the
  # processors against the tests, whatever its processes' nice value.
  fuzz_log=$PWD/build-fuzz.log
  CC=clang CXX=clang++ setsid nice -n 19 bash -c '
    echo 19 > /proc/self/autogroup 2> /dev/null || :
    cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXOL_FUZZ=ON -DXOL_TESTS=OFF -DXOL_GUI=OFF \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" &&
    cmake --build build-fuzz -j "$1" --target xol_fuzzers' fuzz-build "$jobs" > "$fuzz_log" 2>&1 &
  fuzz_build=$!
  trap 'kill -- -"$fuzz_build" 2> /dev/null || :' EXIT
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  ctest --test-dir build-tests --output-on-failure -j "$jobs"
  fuzz_status=0
  wait "$fuzz_build" || fuzz_status=$?
  cat "$fuzz_log"
  [ "$fuzz_status" = 0 ] || { echo "The fuzz targets did not build"; exit 1; }
  (mkdir -p build-fuzz/run && cd build-fuzz/run && ../../fuzz/run.sh ../bin 6 "$jobs")
else
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DXOL_TESTS=OFF
  cmake --build build -j "$jobs"
fi
