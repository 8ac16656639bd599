#!/usr/bin/env bash
# man_pages_test.sh PAGE.1.gz...
# Each manual page renders without a groff or man warning (as lintian renders it) and has the
# sections help2man makes and the hand-written ones.
set -euo pipefail

failed=0
check() {
    if "${@:2}"; then echo "ok: $1"; else echo "FAILED: $1"; failed=1; fi
}
not() { ! "$@"; }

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
    # An option whose type runs into its text ("--max-changed-percent FLOAT fail when") was
    # given one blank too few in --help for help2man to tell them apart.
    check "$name sets each option's text apart" \
        not grep -E '^ {7}--?[a-z][a-z-]* [A-Z#][^ ]* +[a-z]' <<<"$text"
    if [ "$name" = duoglance-cli ]; then
        synopsis=$(sed -n '/^SYNOPSIS$/,/^$/p' <<<"$text" | sed '1d;$d')
        expected="       duoglance-cli [OPTIONS] FIRST SECOND
       duoglance-cli [OPTIONS] BASELINE_DIR CURRENT_DIR --output REPORT_DIR
       duoglance-cli --merge-reports REPORT_DIR... --output REPORT_DIR
       duoglance-cli --accept REPORT_DIR [--only PATTERN]... [ACCEPT_OPTIONS]"
        check "$name has the four forms in its synopsis (is: $synopsis)" \
            test "$synopsis" = "$expected"
        check "$name has EXAMPLES" grep -qx "EXAMPLES" <<<"$text"
        check "$name shows a folder comparison among them" \
            grep -qx " *duoglance-cli baseline current --output report" <<<"$text"
        check "$name shows no type twice (REPORT_DIR... ...) or a range (FLOAT:FLOAT in [0 - 100])" \
            not grep -qE '\.\.\. \.\.\.|[A-Z]:[A-Z]+ in \[' <<<"$text"
    fi
done
exit $failed
