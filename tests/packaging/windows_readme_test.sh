#!/usr/bin/env bash
# windows_readme_test.sh DUOGLANCE_CLI README_WINDOWS
# The Windows zip's README (packaging/README-windows.txt, the zip's README.txt) names every option
# that duoglance-cli --help lists and each exit status, so that a Windows user, who has no manual
# page, finds them all.
set -euo pipefail
cli=$1
readme=$2

failed=0
check() {
    if "${@:2}"; then echo "ok: $1"; else echo "FAILED: $1"; failed=1; fi
}

options=$("$cli" --help | grep -oE '^ +(-[a-z], *)?--[a-z][a-z-]*' | grep -oE -- '--[a-z-]+')
check "--help lists options" test -n "$options"
for option in $options; do
    check "names $option" grep -qE -- "(^|[^a-z-])$option([^a-z-]|$)" "$readme"
done
for status in 0 1 2; do
    check "names exit status $status" grep -qE "(Exit status|exit status is).*\b$status\b" "$readme"
done
exit $failed
