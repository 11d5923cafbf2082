#!/usr/bin/env bash
# A manual page renders without warnings, has the sections a user looks for, and names every
# long option and environment variable that the program's own --help names, so the two cannot
# drift apart.
# Usage: manpage_test.sh PROGRAM PAGE
set -uo pipefail
program=$1
page=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

warnfile=$(mktemp)
rendered=$(LC_ALL=C.UTF-8 MANWIDTH=100 man --warnings -l "$page" 2>"$warnfile")
warnings=$(cat "$warnfile")
rm -f "$warnfile"
[ -z "$warnings" ] || fail "man reports: $warnings"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES "EXIT STATUS" "SEE ALSO"; do
  grep -q "^$section\$" <<<"$rendered" || fail "no section $section"
done

help=$(QT_QPA_PLATFORM=offscreen "$program" --help 2>&1) || fail "$program --help failed"
# Long options as the help lists them at the start of a line, and upper-case names with an
# underscore (environment variables) anywhere in it.
options=$(grep -oE '^ *(-[a-zA-Z], )?--[a-z][a-z0-9-]*' <<<"$help" | grep -oE -- '--[a-z0-9-]+' | sort -u)
variables=$(grep -oE '\b[A-Z][A-Z0-9]*_[A-Z0-9_]+\b' <<<"$help" | sort -u)
[ -n "$options" ] || fail "no options found in --help: $help"
for name in $options $variables; do
  grep -qE -- "(^|[^a-zA-Z0-9_-])$name([^a-zA-Z0-9_-]|\$)" <<<"$rendered" ||
    fail "$name is in --help but not in the manual page"
done

[ $failures -eq 0 ] && echo "$(basename "$page"): renders, and names all of: "$options $variables
exit $((failures > 0))
