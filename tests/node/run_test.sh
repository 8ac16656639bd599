#!/usr/bin/env bash
# run_test.sh TARBALL ORACLE_DIR TEST.js [ARGS...]
# Installs the packed Node package from TARBALL into a scratch folder with npm --offline (the
# tarball carries everything: no registry is asked), then runs TEST.js with DUOGLANCE_PACKAGE
# naming the installed package. With ORACLE_DIR other than "-", pixelmatch@7.2.0 and pngjs are
# installed there first from the registry (test-only, never globally); where it cannot be
# reached the test is skipped (77) with the reason.
set -euo pipefail
tarball=$1 oracle=$2 test=$3
shift 3

scratch=$(mktemp -d "${TMPDIR:-/tmp}/duoglance node é 節 🙂.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
echo '{"private": true}' >"$scratch/package.json"
npm install --prefix "$scratch" --offline --no-audit --no-fund --loglevel=error "$tarball" >&2

if [[ $oracle != - ]]; then
    if [[ ! -d $oracle/node_modules/pixelmatch || ! -d $oracle/node_modules/pngjs ]]; then
        mkdir -p "$oracle"
        [[ -f $oracle/package.json ]] || echo '{"private": true}' >"$oracle/package.json"
        if ! timeout 120 npm install --prefix "$oracle" --no-audit --no-fund --loglevel=error \
            --fetch-retries=1 --fetch-timeout=15000 \
            pixelmatch@7.2.0 pngjs >&2; then
            echo "skipped: the npm registry cannot be reached to install pixelmatch@7.2.0, the oracle"
            exit 77
        fi
    fi
    export DUOGLANCE_ORACLE=$oracle/node_modules
fi
DUOGLANCE_PACKAGE=$scratch/node_modules/duoglance exec node "$test" "$@"
