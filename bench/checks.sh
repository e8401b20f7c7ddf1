#!/usr/bin/env bash
# The time of each stage of scripts/test, twice: on a fresh clone of the repository's
# HEAD with nothing cached (its own empty ccache and clang-tidy cache), then again after a
# one-line change to one .cpp file of reviews/. Prints both stage tables side by side with
# the processor's load when each run began.
#
#   bench/checks.sh [folder]   folder: where the clone goes (default: a temporary one)
#
# Dependencies are installed first, outside the timings. The clone and its caches are
# removed at the end unless a folder was given.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="${1:-}"
keep=1
if [ -z "$work" ]; then
  work="$(mktemp -d)"
  keep=0
fi
cleanup() { if [ $keep -eq 0 ]; then rm -rf "$work"; fi; }
trap cleanup EXIT

"$root/scripts/install-deps"
git clone -q "$root" "$work/clone"
export CCACHE_DIR="$work/ccache"   # nothing compiled before
export XDG_CACHE_HOME="$work/cache" # no clang-tidy results before

run() { # label (also the log's name, with "/" and spaces as "-")
  local log="$work/$(printf '%s' "$1" | tr '/ ' '--').log"
  echo "== $1 (load average at start: $(cut -d' ' -f1-3 /proc/loadavg))"
  local start=$SECONDS
  if ! "$work/clone/scripts/test" >"$log" 2>&1; then
    tail -50 "$log"
    echo "scripts/test failed in the $1 run (log: $log)" >&2
    keep=1
    exit 1
  fi
  sed -n '/^== stages:/,$p' "$log"
  echo "  total $((SECONDS - start)) s"
  grep -E '^(100% tests passed|[0-9]+% tests passed)|^clang-tidy on' "$log" || true
}

run fresh
file="$work/clone/reviews/review_picks.cpp"
echo "// A one-line change for bench/checks.sh" >>"$file"
run "after a one-line change to reviews/review_picks.cpp"
