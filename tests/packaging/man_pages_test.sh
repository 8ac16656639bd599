#!/usr/bin/env bash
# man_pages_test.sh PAGE.1.gz...
# Each manual page renders without a groff or man warning (as lintian renders it) and has the
# sections help2man makes and the hand-written ones.
set -euo pipefail

failed=0
check() {
    if "${@:2}"; then echo "ok: $1"; else echo "FAILED: $1"; failed=1; fi
}

for page in "$@"; do
    name=$(basename "$page" .1.gz)
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
        man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    check "$name renders without warnings${warnings:+: $warnings}" test -z "$warnings"
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null)
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES "SEE ALSO"; do
        check "$name has $section" grep -qx "$section" <<<"$text"
    done
    check "$name lists --version" grep -q -- "--version" <<<"$text"
done
exit $failed
