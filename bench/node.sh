#!/usr/bin/env bash
# Times the Node package on the 4K screenshot pair of build/bench/make_pairs, in memory: its
# pixelmatch() against the JavaScript matcher pixelmatch@7.2.0 on the same RGBA buffers, and its
# compare() against odiff's Node API (odiff-bin, its server's compareBuffers on the PNG bytes,
# and its compare on the files). Prints the median of each and the ratios.
#
#   bench/node.sh [--runs N]    (build first: make, or cmake --build build)
# npm packages go into build/node-bench/npm, never globally; the package is installed there from
# build/bindings/node/duoglance-*.tgz.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=$ROOT/build
OUT=$BUILD/node-bench
RUNS=7
if [[ ${1:-} == --runs ]]; then
    RUNS=$2
fi
tarball=$(ls "$BUILD"/bindings/node/duoglance-*.tgz)
mkdir -p "$OUT/npm"
[[ -f $OUT/npm/package.json ]] || echo '{"private": true}' >"$OUT/npm/package.json"
npm install --prefix "$OUT/npm" --no-audit --no-fund --loglevel=error \
    pixelmatch@7.2.0 pngjs odiff-bin "$tarball" >&2
"$BUILD/bench/make_pairs" "$OUT/pairs" >"$OUT/pairs.tsv"
pair=$(grep '^screen-4k	' "$OUT/pairs.tsv")
first=$(cut -f2 <<<"$pair")
second=$(cut -f3 <<<"$pair")
NODE_PATH=$OUT/npm/node_modules exec node "$ROOT/bench/node_bench.mjs" "$OUT/npm/node_modules" \
    "$first" "$second" "$OUT" "$RUNS"
