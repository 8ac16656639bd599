#!/usr/bin/env bash
# Folder mode against one process per pair: pairs per second of duoglance-cli BASELINE CURRENT
# --output REPORT on 1, 2, 4, 8 and all cores, against a shell loop that starts the command line
# once per pair, and the peak memory of the folder run on all cores; on synthetic screenshots or
# on pages rendered by headless chromium (bench/browser_pages.py).
set -euo pipefail
export LC_ALL=C

usage() {
    cat <<'EOF2'
Usage: bench/folders.sh [--set synthetic|browser] [--pairs N] [--runs N] [--out DIR]

Writes N pairs (default 1000) of 1920 x 1080 PNG files, every tenth current file changed and the
rest equal to their baseline:
  - synthetic (the default): build/bench/make_pairs' screen pair, the same two files N times;
  - browser: N pages rendered by headless chromium from templates (bench/browser_pages.py),
    kept in build/browser-pages/ and written again only when the script or N changes;
then times, each on a CPU set of that many cores (taskset) with the default --jobs (the cores it
may use):
  - duoglance-cli BASELINE CURRENT --output REPORT -q on 1, 2, 4, 8 and all cores;
  - a shell loop running duoglance-cli --output DIFF FIRST SECOND once per pair, on 8 cores
    (or all, when fewer);
and the maximum resident set of the folder run on all cores (GNU time's %M). Prints the median
of --runs runs (default 3) of each, in pairs per second, the speed-up over one core and the
CPU time (user and system) of the folder runs.

Options:
  --set NAME  synthetic (default) or browser
  --pairs N   pairs to write and compare (default 1000)
  --runs N    timed runs of each (default 3)
  --out DIR   where the reports (and the synthetic trees) go (default build/folders-bench, or
              build/folders-bench-browser with --set browser)
  -h, --help  show this text
EOF2
}

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=$ROOT/build
PAIRS=1000
RUNS=3
SET=synthetic
OUT=
while [[ $# -gt 0 ]]; do
    case $1 in
        --set) SET=$2; shift 2 ;;
        --pairs) PAIRS=$2; shift 2 ;;
        --runs) RUNS=$2; shift 2 ;;
        --out) OUT=$2; shift 2 ;;
        -h | --help) usage; exit 0 ;;
        *) usage >&2; exit 2 ;;
    esac
done
[[ $SET == synthetic || $SET == browser ]] || { usage >&2; exit 2; }
if [[ -z $OUT ]]; then
    OUT=$BUILD/folders-bench
    [[ $SET == synthetic ]] || OUT=$OUT-$SET
fi
CLI=$BUILD/cli/duoglance-cli
MAKE_PAIRS=$BUILD/bench/make_pairs
[[ -x $CLI && -x $MAKE_PAIRS ]] || { echo "folders.sh: build first (make build)" >&2; exit 2; }
command -v taskset >/dev/null || { echo "folders.sh: taskset (util-linux) is needed" >&2; exit 2; }

# The cores this process may use, by number, as taskset lists them.
mapfile -t CPUS < <(python3 -c 'import os; print("\n".join(map(str, sorted(os.sched_getaffinity(0)))))')
ALL=${#CPUS[@]}
cpuset() { local IFS=,; echo "${CPUS[*]:0:$1}"; }

mkdir -p "$OUT"
BASELINE=$OUT/baseline
CURRENT=$OUT/current
if [[ $SET == browser ]]; then
    BASELINE=$BUILD/browser-pages/baseline
    CURRENT=$BUILD/browser-pages/current
    python3 "$ROOT/bench/browser_pages.py" --pages "$PAIRS" --out "$BUILD/browser-pages"
elif [[ ! -f $OUT/current/$(printf '%04d' $((PAIRS - 1))).png ]]; then
    echo "== writing $PAIRS pairs into $OUT" >&2
    rm -rf "$OUT/baseline" "$OUT/current" "$OUT/seed"
    mkdir -p "$OUT/baseline" "$OUT/current"
    line=$("$MAKE_PAIRS" "$OUT/seed" | grep '^screen-1080p')
    first=$(cut -f2 <<<"$line")
    second=$(cut -f3 <<<"$line")
    for ((k = 0; k < PAIRS; k++)); do
        name=$(printf '%04d' "$k").png
        cp "$first" "$OUT/baseline/$name"
        if ((k % 10 == 0)); then cp "$second" "$OUT/current/$name"; else cp "$first" "$OUT/current/$name"; fi
    done
fi

seconds() { # COMMAND...: the wall time in seconds, a tab and the CPU seconds (user + system)
    local TIMEFORMAT='%R %U %S' spent
    # 1: some pairs differ, as they should
    spent=$({ time { "$@" >/dev/null 2>&1 || [[ $? -eq 1 ]]; }; } 2>&1)
    awk '{ printf "%.3f\t%.2f\n", $1, $2 + $3 }' <<<"$spent"
}
median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

folderRun() { # CORES
    rm -rf "$OUT/report"
    taskset -c "$(cpuset "$1")" "$CLI" "$BASELINE" "$CURRENT" --output "$OUT/report" -q
}
shellLoop() { # CORES
    rm -rf "$OUT/loop" && mkdir -p "$OUT/loop"
    taskset -c "$(cpuset "$1")" bash -c '
        cli=$1 out=$2
        for first in "$3"/*.png; do
            name=${first##*/}
            "$cli" --output "$out/$name.jpg" "$first" "$4/$name" >/dev/null || true
        done' loop "$CLI" "$OUT/loop" "$BASELINE" "$CURRENT"
}

sets=()
for cores in 1 2 4 8 "$ALL"; do
    ((cores <= ALL)) && [[ " ${sets[*]} " != *" $cores "* ]] && sets+=("$cores")
done
loopCores=$((ALL < 8 ? ALL : 8))
echo "== $PAIRS $SET pairs, $ALL cores usable, $RUNS runs each; load average before: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
declare -A median cpu
for cores in "${sets[@]}"; do
    times=()
    for ((r = 0; r < RUNS; r++)); do times+=("$(seconds folderRun "$cores")"); done
    median[$cores]=$(printf '%s\n' "${times[@]}" | cut -f1 | median)
    cpu[$cores]=$(printf '%s\n' "${times[@]}" | cut -f2 | median)
    echo "   $cores cores: $(printf '%s\n' "${times[@]}" | cut -f1 | tr '\n' ' ')(load $(cut -d' ' -f1 /proc/loadavg))" >&2
done
times=()
for ((r = 0; r < RUNS; r++)); do times+=("$(seconds shellLoop "$loopCores")"); done
loop=$(printf '%s\n' "${times[@]}" | cut -f1 | median)
echo "   shell loop on $loopCores cores: $(printf '%s\n' "${times[@]}" | cut -f1 | tr '\n' ' ')" >&2

rm -rf "$OUT/report"
/usr/bin/time -f '%M' -o "$OUT/peak.txt" taskset -c "$(cpuset "$ALL")" "$CLI" "$BASELINE" \
    "$CURRENT" --output "$OUT/report" -q >/dev/null 2>&1 || true
peak=$(tail -1 "$OUT/peak.txt")

echo "| cores (--jobs) | seconds | pairs/s | speed-up over 1 core | of linear | over the shell loop | CPU seconds |"
echo "|---:|---:|---:|---:|---:|---:|---:|"
for cores in "${sets[@]}"; do
    awk -v c="$cores" -v t="${median[$cores]}" -v one="${median[1]}" -v n="$PAIRS" -v loop="$loop" \
        -v cpu="${cpu[$cores]}" 'BEGIN {
        printf "| %d | %.2f | %.1f | %.2f | %.2f | %.2f | %.2f |\n", c, t, n / t, one / t, one / t / c, loop / t, cpu }'
done
awk -v t="$loop" -v c="$loopCores" -v n="$PAIRS" 'BEGIN {
    printf "| shell loop, one process a pair, %d cores | %.2f | %.1f | | | 1.00 | |\n", c, t, n / t }'
echo
echo "Peak memory of the folder run on $ALL cores: $((peak / 1024)) MiB (load average after: $(cut -d' ' -f1-3 /proc/loadavg))"
