#!/usr/bin/env bash
# Times duoglance-cli against the image diff tools people already reach for (ImageMagick's
# compare, odiff, pixelmatch) on the same deterministic pairs, and writes a table and a chart.
set -euo pipefail
# EPOCHREALTIME and the number formatting below follow the locale's decimal point.
export LC_ALL=C

usage() {
    cat <<'EOF'
Usage: bench/peers.sh [--runs N] [--out DIR] [--no-install]

Times build/cli/duoglance-cli against ImageMagick's compare, odiff and pixelmatch on image
pairs written by build/bench/make_pairs (1080p and 4K, screenshot-like and photo-like PNG, plus
a 4K photo-like JPEG pair and a 4K photo pair that differs in every pixel). For every pair and
peer it runs ours and the peer alternately, after one warm-up each, and reports our median wall
time, the median of the run-by-run ratios peer/ours, and the median peak memory (maximum
resident set, GNU time's %M) of each tool.

Options:
  --runs N       timed runs of each tool per pair and peer (default 5)
  --out DIR      where the pairs, diffs, raw runs, peers.md and peers.png go (default build/peers)
  --no-install   install nothing; a peer that is missing is reported as n/a
  -h, --help     show this text

It installs what is missing: the Debian packages imagemagick, time and gnuplot-nox (with sudo
when not root), and the npm packages odiff-bin and pixelmatch into DIR/npm, never globally.
EOF
}

die() {
    echo "peers.sh: $*" >&2
    exit 2
}
log() { echo "== $*" >&2; }

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=$ROOT/build
RUNS=5
OUT=$BUILD/peers
INSTALL=1

while (($#)); do
    case $1 in
    --runs) [[ $# -ge 2 ]] || die "--runs needs a number"; RUNS=$2; shift 2 ;;
    --runs=*) RUNS=${1#*=}; shift ;;
    --out) [[ $# -ge 2 ]] || die "--out needs a folder"; OUT=$2; shift 2 ;;
    --out=*) OUT=${1#*=}; shift ;;
    --no-install) INSTALL=0; shift ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; die "unknown argument: $1" ;;
    esac
done
[[ $RUNS =~ ^[1-9][0-9]*$ ]] || die "--runs wants a positive whole number, not '$RUNS'"

STARTED=${EPOCHREALTIME/./}
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
PAIRS_DIR=$OUT/pairs
DIFFS=$OUT/diffs
LOGS=$OUT/logs
NPM_DIR=$OUT/npm
mkdir -p "$PAIRS_DIR" "$DIFFS" "$LOGS"

# --- what the peers need -------------------------------------------------------------------

SUDO=()
if [[ $(id -u) -ne 0 ]]; then
    SUDO=(sudo)
fi

have_imagemagick() { [[ -x /usr/bin/compare ]] && /usr/bin/compare -version 2>/dev/null | grep -q ImageMagick; }

missing=()
have_imagemagick || missing+=(imagemagick)
[[ -x /usr/bin/time ]] || missing+=(time)
command -v gnuplot >/dev/null || missing+=(gnuplot-nox)
command -v python3 >/dev/null || missing+=(python3)
command -v npm >/dev/null || missing+=(npm)
if ((${#missing[@]})); then
    if ((INSTALL)); then
        log "installing Debian packages: ${missing[*]}"
        "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq >/dev/null
        "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" \
            >"$LOGS/apt.log" 2>&1 || { tail -n 20 "$LOGS/apt.log" >&2; die "apt-get failed"; }
    else
        log "missing, not installed (--no-install): ${missing[*]}"
    fi
fi
# Peak memory comes from GNU time and the summary from python3: without them nothing is measured.
[[ -x /usr/bin/time ]] || die "GNU time (/usr/bin/time) is missing"
command -v python3 >/dev/null || die "python3 is missing"

if ((INSTALL)) && command -v npm >/dev/null &&
    [[ ! -d $NPM_DIR/node_modules/odiff-bin || ! -d $NPM_DIR/node_modules/pixelmatch ]]; then
    log "installing odiff-bin and pixelmatch into $NPM_DIR"
    npm install --prefix "$NPM_DIR" --no-audit --no-fund --loglevel=error odiff-bin pixelmatch \
        >"$LOGS/npm.log" 2>&1 || { tail -n 20 "$LOGS/npm.log" >&2; die "npm install failed"; }
fi

# The npm "odiff" command is a node script that starts the native binary: timing it would charge
# odiff with node's start-up, which none of its native users pay.
ODIFF=
if [[ -f $NPM_DIR/node_modules/odiff-bin/binary.js ]] && command -v node >/dev/null; then
    ODIFF=$(node -p "require('$NPM_DIR/node_modules/odiff-bin/binary.js').findBinary()" 2>/dev/null) ||
        ODIFF=
fi
[[ -n $ODIFF && -x $ODIFF ]] || ODIFF=
PIXELMATCH=$NPM_DIR/node_modules/.bin/pixelmatch
[[ -x $PIXELMATCH ]] && command -v node >/dev/null || PIXELMATCH=
COMPARE=/usr/bin/compare
have_imagemagick || COMPARE=

# --- our side ------------------------------------------------------------------------------

OURS=$BUILD/cli/duoglance-cli
MAKE_PAIRS=$BUILD/bench/make_pairs
if command -v cmake >/dev/null; then
    log "building duoglance-cli and make_pairs in $BUILD"
    {
        # Configuring again is what lets a build folder made before make_pairs existed learn it.
        if [[ -f $BUILD/CMakeCache.txt ]]; then
            cmake -S "$ROOT" -B "$BUILD"
        else
            cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release
        fi &&
            cmake --build "$BUILD" --target make_pairs duoglance-cli -j "$(nproc)"
    } >"$LOGS/build.log" 2>&1 || { tail -n 30 "$LOGS/build.log" >&2; die "the build failed"; }
fi
[[ -x $OURS ]] || die "$OURS is missing: build it with make"
[[ -x $MAKE_PAIRS ]] || die "$MAKE_PAIRS is missing: build it with make"

log "writing the pairs into $PAIRS_DIR"
"$MAKE_PAIRS" "$PAIRS_DIR" >"$OUT/pairs.tsv"

# --- the machine ---------------------------------------------------------------------------

lscpu_field() { lscpu | sed -n "s/^$1:[[:space:]]*//p" | head -n 1; }
CPU_MODEL=$(lscpu_field 'Model name')
SOCKETS=$(lscpu_field 'Socket(s)')
PER_SOCKET=$(lscpu_field 'Core(s) per socket')
THREADS=$(nproc)
CORES=$THREADS
if [[ $SOCKETS =~ ^[0-9]+$ && $PER_SOCKET =~ ^[0-9]+$ ]]; then
    CORES=$((SOCKETS * PER_SOCKET))
fi
MEMORY=$(awk '/^MemTotal:/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)
KERNEL=$(uname -sr)
OS=$(sed -n 's/^PRETTY_NAME="\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' /etc/os-release 2>/dev/null || true)
{
    printf 'cpu\t%s\n' "${CPU_MODEL:-unknown CPU}"
    printf 'cores\t%s\n' "$CORES"
    printf 'threads\t%s\n' "$THREADS"
    printf 'memory\t%s\n' "$MEMORY"
    printf 'kernel\t%s\n' "$KERNEL"
    printf 'os\t%s\n' "${OS:-unknown}"
    printf 'runs\t%s\n' "$RUNS"
    printf 'version ours\t%s\n' "$(git -C "$ROOT" describe --always --dirty 2>/dev/null || echo unknown)"
    [[ -z $COMPARE ]] ||
        printf 'version compare\tImageMagick %s\n' "$("$COMPARE" -version | sed -n 's/^Version: ImageMagick \([^ ]*\).*/\1/p')"
    [[ -z $ODIFF ]] || printf 'version odiff\t%s\n' "$("$ODIFF" --version 2>&1 | awk 'NR == 1 { print $2 }')"
    [[ -z $PIXELMATCH ]] ||
        printf 'version pixelmatch\t%s (node %s)\n' \
            "$(node -p "require('$NPM_DIR/node_modules/pixelmatch/package.json').version")" \
            "$(node --version)"
} >"$OUT/machine.tsv"

# --- the runs ------------------------------------------------------------------------------

PEERS=(compare odiff pixelmatch)
RUNS_TSV=$OUT/runs.tsv
STATUS_TSV=$OUT/status.tsv
printf 'pair\tseries\ttool\trun\tmicroseconds\tmax_rss_kib\tcpu_seconds\texit\n' >"$RUNS_TSV"
: >"$STATUS_TSV"
TIME_FILE=$OUT/logs/time.txt

# One run of TOOL on the pair, appended to runs.tsv; fails when the tool did not do its job.
run_one() {
    local tool=$1 pair=$2 series=$3 run=$4 first=$5 second=$6
    local -a cmd
    local accepted
    case $tool in
    ours) cmd=("$OURS" "$first" "$second" --output "$DIFFS/$pair-ours.jpg"); accepted="0" ;;
    # 1 is compare's answer "the images differ", 2 its trouble.
    compare) cmd=("$COMPARE" -metric AE "$first" "$second" "$DIFFS/$pair-compare.jpg"); accepted="0 1" ;;
    # odiff --help: 22 is "pixel differences found", 21 a layout difference.
    odiff) cmd=("$ODIFF" "$first" "$second" "$DIFFS/$pair-odiff.png"); accepted="0 22" ;;
    # pixelmatch's CLI exits 66 when pixels differ, 64 and 65 on bad input.
    pixelmatch) cmd=("$PIXELMATCH" "$first" "$second" "$DIFFS/$pair-pixelmatch.png"); accepted="0 66" ;;
    esac
    local rc=0 start end
    start=${EPOCHREALTIME/./}
    /usr/bin/time -f '%M %U %S' -o "$TIME_FILE" "${cmd[@]}" >"$LOGS/$pair-$tool.log" 2>&1 || rc=$?
    end=${EPOCHREALTIME/./}
    local rss user sys
    # GNU time puts "Command exited with non-zero status N" before the numbers.
    read -r rss user sys < <(tail -n 1 "$TIME_FILE")
    printf '%s\t%s\t%s\t%d\t%d\t%s\t%s\t%d\n' "$pair" "$series" "$tool" "$run" \
        $((end - start)) "$rss" "$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')" \
        "$rc" >>"$RUNS_TSV"
    [[ " $accepted " == *" $rc "* ]]
}

available() {
    case $1 in
    compare) [[ -n $COMPARE ]] ;;
    odiff) [[ -n $ODIFF ]] ;;
    pixelmatch) [[ -n $PIXELMATCH ]] ;;
    esac
}

while IFS=$'\t' read -r pair first second; do
    for peer in "${PEERS[@]}"; do
        if ! available "$peer"; then
            printf '%s\t%s\tn/a\tnot installed\n' "$pair" "$peer" >>"$STATUS_TSV"
            continue
        fi
        if [[ $peer == pixelmatch && $first != *.png ]]; then
            printf '%s\t%s\tn/a\treads PNG only\n' "$pair" "$peer" >>"$STATUS_TSV"
            continue
        fi
        log "$pair: ours against $peer, $RUNS runs"
        status=ok
        for ((run = 0; run <= RUNS; ++run)); do
            run_one ours "$pair" "$peer" "$run" "$first" "$second" ||
                die "duoglance-cli failed on $pair: $(tail -n 5 "$LOGS/$pair-ours.log")"
            if ! run_one "$peer" "$pair" "$peer" "$run" "$first" "$second"; then
                status=failed
                echo "   $peer failed on $pair (exit $(tail -n 1 "$RUNS_TSV" | cut -f 8)):" \
                    "$(tail -n 3 "$LOGS/$pair-$peer.log")" >&2
                break
            fi
        done
        printf '%s\t%s\t%s\t\n' "$pair" "$peer" "$status" >>"$STATUS_TSV"
    done
done <"$OUT/pairs.tsv"

# --- the table and the chart ---------------------------------------------------------------

ELAPSED=$(((${EPOCHREALTIME/./} - STARTED) / 1000000))
python3 - "$OUT" "$ELAPSED" "${PEERS[@]}" <<'PYTHON'
import csv, statistics, sys
from collections import defaultdict

out, elapsed, peers = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
machine = dict(line.rstrip("\n").split("\t", 1) for line in open(f"{out}/machine.tsv"))
pairs = [line.split("\t")[0] for line in open(f"{out}/pairs.tsv") if line.strip()]
status = {}
for line in open(f"{out}/status.tsv"):
    pair, peer, state, why = line.rstrip("\n").split("\t")
    status[pair, peer] = (state, why)

# Run 0 is the warm-up; it only fills the page cache and the CPU's caches.
seconds = {}
rss = defaultdict(list)
ours_seconds = defaultdict(list)
for row in csv.DictReader(open(f"{out}/runs.tsv"), delimiter="\t"):
    if row["run"] == "0":
        continue
    t = int(row["microseconds"]) / 1e6
    seconds[row["pair"], row["series"], row["tool"], row["run"]] = t
    rss[row["pair"], row["tool"]].append(int(row["max_rss_kib"]) / 1024)
    if row["tool"] == "ours":
        ours_seconds[row["pair"]].append(t)

def ratio(pair, peer):
    state, why = status.get((pair, peer), ("n/a", "not run"))
    if state != "ok":
        return None, why or state
    # Each peer run is divided by the run of ours just before it, so that a slow moment of the
    # machine weighs on both sides of the ratio.
    values = [seconds[pair, peer, peer, run] / seconds[pair, peer, "ours", run]
              for (p, s, tool, run) in seconds if p == pair and s == peer and tool == peer]
    return statistics.median(values), None

def memory(pair, tool):
    values = rss.get((pair, tool))
    return f"{statistics.median(values):.0f}" if values else "n/a"

header = (["pair", "ours s"] + [f"{peer}/ours" for peer in peers] + ["ours MiB"]
          + [f"{peer} MiB" for peer in peers])
rows, chart, notes = [], [], {}
for pair in pairs:
    cells, bars = [pair, f"{statistics.median(ours_seconds[pair]):.3f}"
                   if ours_seconds[pair] else "n/a"], [pair]
    for peer in peers:
        value, why = ratio(pair, peer)
        cells.append(f"{value:.2f}" if value is not None else "n/a" if why != "failed" else "failed")
        bars.append(f"{value:.4f}" if value is not None else "n/a")
        if why and why != "not run":
            notes.setdefault(f"{peer}: {why}", []).append(pair)
    cells += [memory(pair, "ours")] + [memory(pair, peer) for peer in peers]
    rows.append(cells)
    chart.append(bars)

cpu = f"{machine['cpu']}, {machine['cores']} cores ({machine['threads']} threads)"
machine_lines = [
    f"CPU: {cpu}",
    f"Memory: {machine['memory']}",
    f"Kernel: {machine['kernel']} ({machine['os']})",
    "Tools: " + ", ".join(f"{key[8:]} {value}" for key, value in machine.items()
                          if key.startswith("version ")),
]
explained = [
    f"Median of {machine['runs']} timed runs after one warm-up, ours and the peer alternating.",
    "peer/ours: the median of each peer run's wall time divided by the run of ours just before it"
    " (above 1 means ours is faster). MiB: median peak resident memory (GNU time %M).",
    "Commands: duoglance-cli A B --output ours.jpg; compare -metric AE A B diff.jpg;"
    " odiff A B diff.png (its native binary, not the node launcher); pixelmatch A B diff.png"
    " (its node CLI).",
]

notes = [f"{note} ({', '.join(where)})" for note, where in notes.items()]

widths = [max(len(str(r[i])) for r in [header] + rows) for i in range(len(header))]
def line(cells):
    return "  ".join(str(c).rjust(w) if i else str(c).ljust(w)
                     for i, (c, w) in enumerate(zip(cells, widths)))
print()
for text in machine_lines:
    print(text)
print()
print(line(header))
print(line(["-" * w for w in widths]))
for r in rows:
    print(line(r))
print()
for text in explained + notes:
    print(text)
print(f"Took {elapsed // 60} min {elapsed % 60} s. Written to {out}/peers.md and peers.png.")

with open(f"{out}/peers.md", "w") as md:
    md.write("# duoglance-cli against other image diff tools\n\n")
    for text in machine_lines:
        md.write(f"- {text}\n")
    md.write("\n| " + " | ".join(header) + " |\n")
    md.write("|" + "|".join(["---"] + ["---:"] * (len(header) - 1)) + "|\n")
    for r in rows:
        md.write("| " + " | ".join(r) + " |\n")
    md.write("\n")
    for text in explained + notes:
        md.write(f"{text}\n\n")
    md.write(f"The whole run took {elapsed // 60} min {elapsed % 60} s. Chart: peers.png.\n")

with open(f"{out}/peers.dat", "w") as dat:
    dat.write("pair\t" + "\t".join(peers) + "\n")
    for bars in chart:
        dat.write("\t".join(bars) + "\n")
with open(f"{out}/chart-title.txt", "w") as title:
    title.write(f"Wall time of each tool divided by duoglance-cli's (median of {machine['runs']}"
                f" paired runs)\\n{cpu}, {machine['memory']}")
PYTHON

if ! command -v gnuplot >/dev/null; then
    log "gnuplot is missing: no chart"
    exit 0
fi
TERMINAL=png
if gnuplot -e 'set terminal' 2>&1 | grep -qw pngcairo; then
    TERMINAL="pngcairo size 1200,700 font 'Sans,12'"
else
    TERMINAL="png size 1200,700"
fi
gnuplot <<EOF 2>"$LOGS/gnuplot.log" || { cat "$LOGS/gnuplot.log" >&2; die "gnuplot failed"; }
set terminal $TERMINAL
set output '$OUT/peers.png'
set title "$(cat "$OUT/chart-title.txt")"
set datafile separator "\t"
set datafile missing "n/a"
set style data histogram
set style histogram cluster gap 1
set style fill solid 0.85 border -1
set boxwidth 0.9
set key tmargin center horizontal autotitle columnheader
set grid ytics
set yrange [0:*]
set offsets 0, 0, graph 0.08, 0
set ylabel "peer time / ours (above 1: ours is faster)"
set xlabel "image pair"
set xrange [-0.6:$(wc -l <"$OUT/pairs.tsv") - 0.4]
set arrow from graph 0, first 1 to graph 1, first 1 nohead dt 2 lw 2 lc rgb "black" back
set label "ours = 1.0" at graph 1, first 1 right offset -1, 0.8 front
n = ${#PEERS[@]}
w = 1.0 / (n + 1)
plot for [i=2:n+1] '$OUT/peers.dat' using i:xtic(1) title columnheader(i), \
     for [i=2:n+1] '' using (\$0 + (i - 2 - (n - 1) / 2.0) * w):i:(sprintf("%.1f", column(i))) \
         with labels offset 0, 0.7 notitle
EOF
log "chart: $OUT/peers.png"
