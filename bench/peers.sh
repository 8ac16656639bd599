#!/usr/bin/env bash
# Times duoglance-cli against the image diff tools people already reach for (ImageMagick's
# compare, GraphicsMagick's gm compare, odiff, pixelmatch, honeydiff) on the same deterministic
# pairs, and writes a table and a chart.
set -euo pipefail
# EPOCHREALTIME and the number formatting below follow the locale's decimal point.
export LC_ALL=C

ALL_PEERS=(compare gm odiff pixelmatch honeydiff)
ALL_OUTPUTS=(default png)
HONEYDIFF_VERSION=0.11.1

usage() {
    cat <<'EOF'
Usage: bench/peers.sh [--runs N] [--out DIR] [--no-install] [--pairs LIST] [--peers LIST]
                      [--outputs LIST]

Times build/cli/duoglance-cli against ImageMagick's compare, GraphicsMagick's gm compare, odiff,
pixelmatch and honeydiff on the image pairs written by build/bench/make_pairs --all (1080p, 4K
and 8K, screenshot-like and photo-like, PNG and JPEG, identical files, unrelated noise, a regraded
photo that differs in every pixel, a second image of another size). For every pair, output and peer it runs ours and the peer alternately,
after one warm-up each, and reports our median wall time, the median of the run-by-run ratios
peer/ours, and the median peak memory (maximum resident set, GNU time's %M) of each tool.

Outputs: "default" runs ours as a user does (a JPEG difference file) against each peer's closest
equivalent; "png" has ours write its difference as PNG (-o diff.png) and every peer write PNG.

Options:
  --runs N        timed runs of each tool per pair, output and peer (default 7)
  --out DIR       where the pairs, diffs, raw runs, peers.md and peers.png go (default
                  build/peers)
  --no-install    install nothing; a peer that is missing is reported as n/a
  --pairs LIST    only these pairs, by name, separated by commas (default all; make_pairs
                  --names lists them)
  --peers LIST    only these peers: compare, gm, odiff, pixelmatch, honeydiff (default all)
  --outputs LIST  default, png or both (default default,png)
  -h, --help      show this text

It installs what is missing: the Debian packages imagemagick, graphicsmagick, time and
gnuplot-nox (with sudo when not root), and the npm packages odiff-bin, pixelmatch and
@vizzly-testing/honeydiff@0.11.1 into DIR/npm, never globally. A peer that cannot be installed
or started is reported as n/a.
EOF
}

die() {
    echo "peers.sh: $*" >&2
    exit 2
}
log() { echo "== $*" >&2; }

# ARRAY LIST OPTION WORD...: LIST (comma-separated) into ARRAY, each item one of the WORDs.
pick() {
    local -n into=$1
    local list=$2 option=$3 item
    shift 3
    [[ -n $list ]] || die "$option needs a list separated by commas"
    IFS=, read -r -a into <<<"$list"
    ((${#into[@]})) || die "$option needs a list separated by commas"
    for item in "${into[@]}"; do
        [[ " $* " == *" $item "* ]] || die "$option: unknown name '$item' (one of: $*)"
    done
}

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=$ROOT/build
RUNS=7
OUT=$BUILD/peers
INSTALL=1
PAIRS_LIST=
PEERS_LIST=
OUTPUTS_LIST=

# An option's value: the word after it, which must be there.
value() { [[ $# -ge 2 ]] || die "$1 needs a value"; }
while (($#)); do
    case $1 in
    --runs | --out | --pairs | --peers | --outputs)
        value "$@"
        case $1 in
        --runs) RUNS=$2 ;;
        --out) OUT=$2 ;;
        --pairs) PAIRS_LIST=$2 ;;
        --peers) PEERS_LIST=$2 ;;
        --outputs) OUTPUTS_LIST=$2 ;;
        esac
        shift 2
        ;;
    --runs=*) RUNS=${1#*=}; shift ;;
    --out=*) OUT=${1#*=}; shift ;;
    --pairs=*) PAIRS_LIST=${1#*=}; [[ -n $PAIRS_LIST ]] || die "--pairs needs a value"; shift ;;
    --peers=*) PEERS_LIST=${1#*=}; [[ -n $PEERS_LIST ]] || die "--peers needs a value"; shift ;;
    --outputs=*) OUTPUTS_LIST=${1#*=}; [[ -n $OUTPUTS_LIST ]] || die "--outputs needs a value"; shift ;;
    --no-install) INSTALL=0; shift ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; die "unknown argument: $1" ;;
    esac
done
[[ $RUNS =~ ^[1-9][0-9]*$ ]] || die "--runs wants a positive whole number, not '$RUNS'"
[[ -n $OUT ]] || die "--out needs a folder"
PEERS=("${ALL_PEERS[@]}")
[[ -z $PEERS_LIST ]] || pick PEERS "$PEERS_LIST" --peers "${ALL_PEERS[@]}"
OUTPUTS=("${ALL_OUTPUTS[@]}")
[[ -z $OUTPUTS_LIST ]] || pick OUTPUTS "$OUTPUTS_LIST" --outputs "${ALL_OUTPUTS[@]}"
wanted_peer() { [[ " ${PEERS[*]} " == *" $1 "* ]]; }

STARTED=${EPOCHREALTIME/./}
mkdir -p "$OUT" || die "cannot make the folder $OUT"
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
have_graphicsmagick() { [[ -x /usr/bin/gm ]] && /usr/bin/gm version 2>/dev/null | grep -q GraphicsMagick; }

# Each Debian package on its own, so that one the mirror lacks leaves the others installed.
apt_install() {
    local package updated=0
    for package in "$@"; do
        log "installing the Debian package $package"
        if ((!updated)); then
            "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq >"$LOGS/apt.log" 2>&1 || true
            updated=1
        fi
        "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$package" \
            >>"$LOGS/apt.log" 2>&1 || log "could not install $package (see $LOGS/apt.log)"
    done
}

missing=()
wanted_peer compare && ! have_imagemagick && missing+=(imagemagick)
wanted_peer gm && ! have_graphicsmagick && missing+=(graphicsmagick)
[[ -x /usr/bin/time ]] || missing+=(time)
command -v gnuplot >/dev/null || missing+=(gnuplot-nox)
command -v python3 >/dev/null || missing+=(python3)
command -v npm >/dev/null || missing+=(npm)
if ((${#missing[@]})); then
    if ((INSTALL)); then
        apt_install "${missing[@]}"
    else
        log "missing, not installed (--no-install): ${missing[*]}"
    fi
fi
# Peak memory comes from GNU time and the summary from python3: without them nothing is measured.
[[ -x /usr/bin/time ]] || die "GNU time (/usr/bin/time) is missing"
command -v python3 >/dev/null || die "python3 is missing"

npm_packages=()
wanted_peer odiff && [[ ! -d $NPM_DIR/node_modules/odiff-bin ]] && npm_packages+=(odiff-bin)
wanted_peer pixelmatch && [[ ! -d $NPM_DIR/node_modules/pixelmatch ]] && npm_packages+=(pixelmatch)
wanted_peer honeydiff && [[ ! -d $NPM_DIR/node_modules/@vizzly-testing/honeydiff ]] &&
    npm_packages+=("@vizzly-testing/honeydiff@$HONEYDIFF_VERSION")
if ((INSTALL && ${#npm_packages[@]})) && command -v npm >/dev/null; then
    for package in "${npm_packages[@]}"; do
        log "installing $package into $NPM_DIR"
        npm install --prefix "$NPM_DIR" --no-audit --no-fund --loglevel=error "$package" \
            >>"$LOGS/npm.log" 2>&1 || log "could not install $package (see $LOGS/npm.log)"
    done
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
GM=/usr/bin/gm
have_graphicsmagick || GM=
# honeydiff is a library: its users call it from node, so it is timed as node running a script
# of a few lines (bench/honeydiff_run.mjs), start included.
HONEYDIFF=$ROOT/bench/honeydiff_run.mjs
HONEYDIFF_FOUND=
if [[ -f $NPM_DIR/node_modules/@vizzly-testing/honeydiff/package.json ]] && command -v node >/dev/null; then
    HONEYDIFF_FOUND=$(node -p "require('$NPM_DIR/node_modules/@vizzly-testing/honeydiff/package.json').version" 2>/dev/null) ||
        HONEYDIFF_FOUND=
fi
[[ $HONEYDIFF_FOUND == "$HONEYDIFF_VERSION" ]] || HONEYDIFF=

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

# The pairs are the same bytes every time: written again only when make_pairs has changed.
STAMP=$(sha256sum "$MAKE_PAIRS" | cut -d ' ' -f 1)
LIST=$PAIRS_DIR/all.tsv
if [[ ! -f $LIST || $(cat "$PAIRS_DIR/stamp" 2>/dev/null) != "$STAMP" ]] ||
    ! cut -f 2,3 "$LIST" | tr '\t' '\n' | while read -r file; do [[ -f $file ]] || exit 1; done; then
    log "writing the pairs into $PAIRS_DIR"
    rm -f "$PAIRS_DIR/stamp"
    "$MAKE_PAIRS" --all "$PAIRS_DIR" >"$LIST.part" || die "make_pairs failed"
    mv "$LIST.part" "$LIST"
    echo "$STAMP" >"$PAIRS_DIR/stamp"
fi
if [[ -n $PAIRS_LIST ]]; then
    mapfile -t names < <(cut -f 1 "$LIST")
    chosen=()
    pick chosen "$PAIRS_LIST" --pairs "${names[@]}"
    awk -F '\t' 'NR == FNR { keep[$1] = 1; next } $1 in keep' <(printf '%s\n' "${chosen[@]}") \
        "$LIST" >"$OUT/pairs.tsv"
else
    cp "$LIST" "$OUT/pairs.tsv"
fi

# --- the machine ---------------------------------------------------------------------------

load() { cut -d ' ' -f 1-3 /proc/loadavg; }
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
    printf 'date\t%s\n' "$(date -u '+%Y-%m-%d')"
    printf 'load before\t%s\n' "$(load)"
    printf 'version ours\t%s\n' "$(git -C "$ROOT" describe --always --dirty 2>/dev/null || echo unknown)"
    [[ -z $COMPARE ]] ||
        printf 'version compare\tImageMagick %s\n' "$("$COMPARE" -version | sed -n 's/^Version: ImageMagick \([^ ]*\).*/\1/p')"
    [[ -z $GM ]] || printf 'version gm\tGraphicsMagick %s\n' "$("$GM" version | awk 'NR == 1 { print $2 }')"
    [[ -z $ODIFF ]] || printf 'version odiff\t%s\n' "$("$ODIFF" --version 2>&1 | awk 'NR == 1 { print $2 }')"
    [[ -z $PIXELMATCH ]] ||
        printf 'version pixelmatch\t%s (node %s)\n' \
            "$(node -p "require('$NPM_DIR/node_modules/pixelmatch/package.json').version")" \
            "$(node --version)"
    [[ -z $HONEYDIFF ]] || printf 'version honeydiff\t%s (node %s)\n' "$HONEYDIFF_FOUND" "$(node --version)"
} >"$OUT/machine.tsv"

# --- the runs ------------------------------------------------------------------------------

RUNS_TSV=$OUT/runs.tsv
STATUS_TSV=$OUT/status.tsv
COMMANDS_TSV=$OUT/commands.tsv
printf 'pair\toutput\tseries\ttool\trun\tmicroseconds\tmax_rss_kib\tcpu_seconds\texit\n' >"$RUNS_TSV"
: >"$STATUS_TSV"
TIME_FILE=$LOGS/time.txt

# TOOL OUTPUT FIRST SECOND DIFF_STEM: the command line of TOOL into CMD, and into ACCEPTED the
# exit statuses that mean it compared. The commands are each tool's closest equivalent of
# duoglance-cli's default run: compare the pixels, write a difference picture, say how many
# pixels (or how much) changed.
command_of() {
    local tool=$1 output=$2 first=$3 second=$4 stem=$5
    # ImageMagick and GraphicsMagick write either format; the others write PNG only.
    local ext=jpg
    [[ $output == png ]] && ext=png
    case $tool in
    # 1: pixels changed (no gate given).
    ours) CMD=("$OURS" "$first" "$second" --output "$stem.$ext"); ACCEPTED="0 1" ;;
    # 1 is compare's answer "the images differ", 2 its trouble. AE: the changed pixels.
    compare) CMD=("$COMPARE" -metric AE "$first" "$second" "$stem.$ext"); ACCEPTED="0 1" ;;
    # MAE, the mean difference per channel: gm compare has no count of changed pixels.
    gm) CMD=("$GM" compare -metric mae -file "$stem.$ext" "$first" "$second"); ACCEPTED="0" ;;
    # odiff --help: 22 is "pixel differences found", 21 a layout difference.
    odiff) CMD=("$ODIFF" "$first" "$second" "$stem.png"); ACCEPTED="0 22" ;;
    # pixelmatch's CLI exits 66 when pixels differ, 64 and 65 on bad input. Its default
    # threshold 0.1 is ours; includeAA true counts anti-aliased pixels as ours does by default.
    pixelmatch) CMD=("$PIXELMATCH" "$first" "$second" "$stem.png" 0.1 true); ACCEPTED="0 66" ;;
    honeydiff) CMD=(node "$HONEYDIFF" "$NPM_DIR" "$first" "$second" "$stem.png"); ACCEPTED="0 1" ;;
    esac
}

# One run of TOOL on the pair, appended to runs.tsv; fails when the tool did not do its job.
run_one() {
    local tool=$1 pair=$2 output=$3 series=$4 run=$5 first=$6 second=$7
    local -a CMD
    local ACCEPTED
    command_of "$tool" "$output" "$first" "$second" "$DIFFS/$pair-$output-$tool"
    local rc=0 start end log=$LOGS/$pair-$output-$tool.log
    start=${EPOCHREALTIME/./}
    /usr/bin/time -f '%M %U %S' -o "$TIME_FILE" "${CMD[@]}" >"$log" 2>&1 || rc=$?
    end=${EPOCHREALTIME/./}
    local rss user sys
    # GNU time puts "Command exited with non-zero status N" before the numbers.
    read -r rss user sys < <(tail -n 1 "$TIME_FILE")
    printf '%s\t%s\t%s\t%s\t%d\t%d\t%s\t%s\t%d\n' "$pair" "$output" "$series" "$tool" "$run" \
        $((end - start)) "$rss" "$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')" \
        "$rc" >>"$RUNS_TSV"
    [[ " $ACCEPTED " == *" $rc "* ]]
}

available() {
    case $1 in
    compare) [[ -n $COMPARE ]] ;;
    gm) [[ -n $GM ]] ;;
    odiff) [[ -n $ODIFF ]] ;;
    pixelmatch) [[ -n $PIXELMATCH ]] ;;
    honeydiff) [[ -n $HONEYDIFF ]] ;;
    esac
}

# PEER FIRST: why the peer cannot compare the pair, or nothing. make_pairs names a pair whose
# second image has another size STEM-vs-WxH.
unable() {
    if [[ $1 == pixelmatch && $2 != *.png ]]; then
        echo "reads PNG only"
    elif [[ ($1 == pixelmatch || $1 == honeydiff) && $2 == *-vs-* ]]; then
        echo "equal sizes only"
    fi
}

# PAIR OUTPUT FIRST SECOND PEER: the warm-up and the timed runs, ours and the peer in turn.
run_series() {
    local pair=$1 output=$2 first=$3 second=$4 peer=$5 why run status=ok
    if ! available "$peer"; then
        printf '%s\t%s\t%s\tn/a\tnot installed\n' "$pair" "$output" "$peer" >>"$STATUS_TSV"
        return
    fi
    why=$(unable "$peer" "$first")
    if [[ -n $why ]]; then
        printf '%s\t%s\t%s\tn/a\t%s\n' "$pair" "$output" "$peer" "$why" >>"$STATUS_TSV"
        return
    fi
    log "$pair, $output output: ours against $peer, $RUNS runs"
    for ((run = 0; run <= RUNS; ++run)); do
        run_one ours "$pair" "$output" "$peer" "$run" "$first" "$second" ||
            die "duoglance-cli failed on $pair: $(tail -n 5 "$LOGS/$pair-$output-ours.log")"
        if ! run_one "$peer" "$pair" "$output" "$peer" "$run" "$first" "$second"; then
            status=failed
            why="exit $(tail -n 1 "$RUNS_TSV" | cut -f 9): $(tail -n 1 "$LOGS/$pair-$output-$peer.log")"
            echo "   $peer failed on $pair ($why)" >&2
            break
        fi
    done
    printf '%s\t%s\t%s\t%s\t%s\n' "$pair" "$output" "$peer" "$status" "${why//$'\t'/ }" >>"$STATUS_TSV"
}

# Each tool's command line as a user would type it, for the table's notes.
for output in "${OUTPUTS[@]}"; do
    for tool in ours "${PEERS[@]}"; do
        command_of "$tool" "$output" A."${output/default/png}" B."${output/default/png}" diff
        case $tool in
        ours) CMD[0]=duoglance-cli ;;
        gm) CMD[0]=gm ;;
        honeydiff) CMD[1]=bench/honeydiff_run.mjs CMD[2]=NPM_DIR ;;
        *) CMD[0]=$tool ;;
        esac
        line=${CMD[*]}
        printf '%s\t%s\t%s\n' "$output" "$tool" "$line"
    done
done >"$COMMANDS_TSV"
for output in "${OUTPUTS[@]}"; do
    while IFS=$'\t' read -r pair first second; do
        for peer in "${PEERS[@]}"; do
            run_series "$pair" "$output" "$first" "$second" "$peer"
        done
    done <"$OUT/pairs.tsv"
done
printf 'load after\t%s\n' "$(load)" >>"$OUT/machine.tsv"

# --- the table and the chart ---------------------------------------------------------------

ELAPSED=$(((${EPOCHREALTIME/./} - STARTED) / 1000000))
python3 "$ROOT/bench/peers_table.py" "$OUT" "$ELAPSED" "${#PEERS[@]}" "${PEERS[@]}" "${OUTPUTS[@]}" ||
    die "the summary failed"

if ! command -v gnuplot >/dev/null; then
    log "gnuplot is missing: no chart"
    exit 0
fi
# gnuplot refuses a panel without a single bar.
for output in "${OUTPUTS[@]}"; do
    if ! awk -F '\t' 'NR > 1 { for (i = 2; i <= NF; ++i) if ($i != "n/a") found = 1 } END { exit !found }' \
        "$OUT/peers-$output.dat"; then
        log "no peer compared in the $output output: no chart"
        rm -f "$OUT/peers.png"
        exit 0
    fi
done
"$ROOT/bench/peers_chart.sh" "$OUT" "${#PEERS[@]}" "${OUTPUTS[@]}" 2>"$LOGS/gnuplot.log" ||
    { cat "$LOGS/gnuplot.log" >&2; die "gnuplot failed"; }
log "chart: $OUT/peers.png"
