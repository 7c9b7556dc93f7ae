#!/usr/bin/env bash
# Seconds from a fresh clone to the game's window: clones REPO (BRANCH, else
# its default) into a temporary folder and runs `make run` there under a
# private X server, without the compiler cache, until the engine's window
# shows. Also counts the build steps of tests and benchmarks it made. Run the
# old and the new one in turn on a quiet machine and compare.
#   bench/clone_to_window.sh /path/to/repo [BRANCH]
set -u
repo=$1
branch=${2:-}
work=$(mktemp -d /tmp/torvane-clone-XXXXXX)
exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null)
xvfb=$!
read -r display <&3
mkdir -m 700 "$work/run"
export DISPLAY=:$display CCACHE_DISABLE=1 XDG_RUNTIME_DIR=$work/run
unset CMAKE_CXX_COMPILER_LAUNCHER CMAKE_C_COMPILER_LAUNCHER

start=$(date +%s)
git clone -q ${branch:+-b "$branch"} "$repo" "$work/src"
(cd "$work/src" && exec make run) > "$work/make.log" 2>&1 &
make_pid=$!
result="make ended without a window"
while kill -0 "$make_pid" 2>/dev/null; do
  if xdotool search --onlyvisible --name '^Torvane$' >/dev/null 2>&1; then
    result="window after $(($(date +%s) - start)) s"
    break
  fi
  sleep 1
done
steps=$(grep -cE '^\[[0-9]+/[0-9]+\] .*(tests/|bench/)' "$work/make.log")
echo "$result; $steps build steps of tests or benchmarks"

descendants() { for c in $(ps -o pid= --ppid "$1"); do echo "$c"; descendants "$c"; done; }
for p in $(descendants "$make_pid"); do kill "$p" 2>/dev/null; done
kill "$make_pid" "$xvfb" 2>/dev/null
wait 2>/dev/null
rm -rf "$work"
