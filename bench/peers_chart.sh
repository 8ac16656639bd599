#!/usr/bin/env bash
# The chart of bench/peers.sh: one panel per output (OUT/peers-OUTPUT.dat, written by
# peers_table.py), a cluster of bars per pair, one bar per peer, into OUT/peers.png.
#
#   bench/peers_chart.sh OUT PEER_COUNT OUTPUT...
set -euo pipefail
export LC_ALL=C
OUT=$1
PEER_COUNT=$2
shift 2
OUTPUTS=("$@")
PANELS=${#OUTPUTS[@]}
PAIRS=$(($(wc -l <"$OUT/peers-${OUTPUTS[0]}.dat") - 1))

declare -A TITLE=(
    [default]="default run: ours writes its JPEG difference file"
    [png]="PNG difference file: ours with -o diff.png, every peer writing PNG"
)
# Wide enough for a cluster of bars and its labels per pair.
WIDTH=$((300 + PAIRS * (40 + 22 * PEER_COUNT)))
((WIDTH >= 1200)) || WIDTH=1200
HEIGHT=$((120 + 560 * PANELS))
if gnuplot -e 'set terminal' 2>&1 | grep -qw pngcairo; then
    TERMINAL="pngcairo size $WIDTH,$HEIGHT font 'Sans,12'"
else
    TERMINAL="png size $WIDTH,$HEIGHT"
fi

{
    cat <<EOF
set terminal $TERMINAL
set output '$OUT/peers.png'
set multiplot layout $PANELS,1 title "$(cat "$OUT/chart-title.txt")"
set datafile separator "\t"
set datafile missing "n/a"
set style data histogram
set style histogram cluster gap 1
set style fill solid 0.85 border -1
set boxwidth 0.9
set key tmargin center horizontal autotitle columnheader
set grid ytics
# The ratios run from below 1 to a hundred and more: a log scale keeps each readable.
set logscale y
set yrange [0.1:*]
set ylabel "peer time / ours (above 1: ours is faster)"
set xtics rotate by -20
set xrange [-0.6:$PAIRS - 0.4]
set arrow 1 from graph 0, first 1 to graph 1, first 1 nohead dt 2 lw 2 lc rgb "black" front
n = $PEER_COUNT
w = 1.0 / (n + 1)
EOF
    for output in "${OUTPUTS[@]}"; do
        cat <<EOF
set title "${TITLE[$output]}"
plot for [i=2:n+1] '$OUT/peers-$output.dat' using i:xtic(1) title columnheader(i), \\
     for [i=2:n+1] '' using (\$0 + (i - 2 - (n - 1) / 2.0) * w):i:(sprintf("%.1f", column(i))) \\
         with labels offset 0, 0.6 font ',9' notitle
EOF
    done
    echo "unset multiplot"
} | gnuplot
