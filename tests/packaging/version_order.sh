#!/usr/bin/env bash
# The program's version (cmake/write_version.cmake) of successive commits of a scratch
# repository sorts in commit order for dpkg, before and after the release's tag, so that
# apt takes every newer snapshot as an upgrade.
#   version_order.sh <source tree>
set -euo pipefail
root="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
repo="$work/repo"
git init -q "$repo"
export GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@example.org GIT_COMMITTER_NAME=t GIT_COMMITTER_EMAIL=t@example.org

version() {
  cmake -DSOURCE_DIR="$repo" -DBASE_VERSION=0.1.0 -DOUTPUT_SOURCE="$work/version.cpp" \
    -DOUTPUT_TEXT="$work/version.txt" -P "$root/cmake/write_version.cmake"
  cat "$work/version.txt"
}
commit() { # time of the commit (the hashes are as random as ever)
  echo "$1" >>"$repo/file"
  git -C "$repo" add file
  GIT_AUTHOR_DATE="$1" GIT_COMMITTER_DATE="$1" git -C "$repo" commit -q -m "at $1"
}
failed=0
in_order() { # older newer
  if dpkg --compare-versions "$1" lt "$2"; then
    echo "ok: $1 < $2"
  else
    echo "WRONG ORDER: $1 is not older than $2" >&2
    failed=1
  fi
}

versions=()
# Six snapshots before any release, two in the same minute, one across a day, one given in
# another time zone.
for when in "2026-12-13T09:00:00Z" "2026-12-13T09:00:30Z" "2026-12-13T09:01:00Z" \
  "2026-12-13T23:59:59Z" "2026-12-14T08:00:00+08:00" "2026-12-14T01:00:00Z"; do
  commit "$when"
  versions+=("$(version)")
done
# The release's tag on the last one, then a snapshot after it and uncommitted changes.
git -C "$repo" tag v0.1.0
versions+=("$(version)")
[ "${versions[-1]}" = 0.1.0 ] || {
  echo "the tagged commit gives ${versions[-1]}, not 0.1.0" >&2
  failed=1
}
commit "2026-12-15T10:00:00Z"
versions+=("$(version)")
echo change >>"$repo/file"
versions+=("$(version)")

for ((i = 1; i < ${#versions[@]}; i++)); do
  in_order "${versions[$((i - 1))]}" "${versions[$i]}"
done
exit $failed
