#!/usr/bin/env bash
# What a user can set is written where a user reads: every environment variable the
# program reads is named in the manual page's ENVIRONMENT section, and every key of
# sites.ini in the manual page and in the README.
#   user_docs.sh <source tree>
set -euo pipefail
root="$1"
man="$root/packaging/quorvix.1"
failed=0
environment="$(sed -n '/^\.SH ENVIRONMENT/,/^\.SH /p' "$man")"
variables="$(grep -rhoE '"QUORVIX_[A-Z_]+"' "$root"/{common,app,ui,collect,reviews,coupon,compose,batch,gifanim} \
  --include='*.cpp' --include='*.h' | tr -d '"' | sort -u)"
[ -n "$variables" ] || {
  echo "no environment variables found in the sources" >&2
  exit 1
}
for v in $variables; do
  if grep -qx "\.B $v" <<<"$environment"; then
    echo "ok: $v in the manual page"
  else
    echo "the manual page's ENVIRONMENT does not name $v" >&2
    failed=1
  fi
done
keys="$(grep -oE 'override_from\(ini, "[a-z_]+"' "$root/common/sites.cpp" | sed 's/.*"\(.*\)"/\1/')"
[ -n "$keys" ] || {
  echo "no sites.ini keys found in common/sites.cpp" >&2
  exit 1
}
for k in $keys; do
  grep -qw -- "$k" "$man" || {
    echo "the manual page does not name the sites.ini key $k" >&2
    failed=1
  }
  grep -qE "^$k=|\`$k\`" "$root/README.md" || {
    echo "the README does not document the sites.ini key $k" >&2
    failed=1
  }
done
[ $failed -ne 0 ] || echo "ok: every sites.ini key ($(wc -w <<<"$keys")) in the manual page and the README"
exit $failed
