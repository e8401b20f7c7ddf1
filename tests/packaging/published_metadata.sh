#!/usr/bin/env bash
# The published metadata (app id, developers, maintainer address, home page) is written
# in packaging/published.cmake alone: no other file of the source tree spells one of its
# values, so that a release changes that one file. The Debian change log is history: its
# entries name who wrote them.
#   published_metadata.sh <source tree>
set -euo pipefail
root="$1"
place=packaging/published.cmake
values=()
while IFS= read -r value; do values+=("$value"); done < <(
  sed -n 's/^set(QUORVIX_\(APP_ID\|DEVELOPERS\|MAINTAINER_EMAIL\|HOMEPAGE\) "\{0,1\}\([^")]*\)"\{0,1\})$/\2/p' "$root/$place")
[ ${#values[@]} -eq 4 ] || {
  echo "$place does not set the four values (found ${#values[@]})" >&2
  exit 1
}
failed=0
for value in "${values[@]}"; do
  # Every tracked file but the one place, the change log and the files that describe
  # the arrangement itself (this check and the README, which names the values).
  if found="$(git -C "$root" grep -n -F -e "$value" -- . ":!$place" ':!packaging/changelog' \
    ':!tests/packaging/published_metadata.sh')"; then
    echo "\"$value\" is written outside $place:" >&2
    echo "$found" >&2
    failed=1
  else
    echo "ok: \"$value\" only in $place"
  fi
done
exit $failed
