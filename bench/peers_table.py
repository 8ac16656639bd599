"""The summary of bench/peers.sh: its runs as a text table, as peers.md (the tables in the form
docs/PERFORMANCE.md quotes them) and as the chart's data files.

    python3 peers_table.py OUT ELAPSED_SECONDS N PEER... OUTPUT...
"""
import csv
import statistics
import sys
from collections import defaultdict

# How docs/PERFORMANCE.md names the pairs of make_pairs --all; any other keeps its own name.
LABELS = {
    "screen-1080p": "screenshot 1080p",
    "photo-1080p": "photo 1080p",
    "screen-4k": "screenshot 4K",
    "photo-4k": "photo 4K",
    "photo-4k-jpeg": "photo 4K, JPEG",
    "screen-1080p-jpeg": "screenshot 1080p, JPEG",
    "photo-1080p-jpeg": "photo 1080p, JPEG",
    "screen-4k-jpeg": "screenshot 4K, JPEG",
    "screen-4k-same": "screenshot 4K, identical files",
    "photo-4k-same": "photo 4K, identical files",
    "noise-4k": "noise 4K, every pixel differs",
    "photo-4k-vs-1440p": "photo 4K against 2560 × 1440",
    "screen-8k": "screenshot 8K",
    "photo-8k-jpeg": "photo 8K, JPEG",
    "screen-8k-jpeg": "screenshot 8K, JPEG",
    "photo-4k-regraded": "photo 4K regraded, every pixel changed",
}
TITLES = {
    "default": "Default run (ours writes its JPEG difference file)",
    "png": "PNG difference file (ours with -o diff.png, every peer writing PNG)",
}


def read_runs(out):
    """Run 0 is the warm-up; it only fills the page cache and the CPU's caches."""
    seconds, rss, ours = {}, defaultdict(list), defaultdict(list)
    for row in csv.DictReader(open(f"{out}/runs.tsv"), delimiter="\t"):
        if row["run"] == "0":
            continue
        t = int(row["microseconds"]) / 1e6
        key = (row["pair"], row["output"])
        seconds[key + (row["series"], row["tool"], row["run"])] = t
        rss[key + (row["tool"],)].append(int(row["max_rss_kib"]) / 1024)
        if row["tool"] == "ours":
            ours[key].append(t)
    return seconds, rss, ours


def ratio(seconds, status, pair, output, peer):
    """Each peer run divided by the run of ours just before it, so that a slow moment of the
    machine weighs on both sides of the ratio."""
    state, why = status.get((pair, output, peer), ("n/a", "not run"))
    if state != "ok":
        return None, state, why
    values = [t / seconds[p, o, s, "ours", run] for (p, o, s, tool, run), t in seconds.items()
              if (p, o, s, tool) == (pair, output, peer, peer)]
    return statistics.median(values), state, None


def table(out, pairs, peers, output, data):
    seconds, rss, ours, status = data
    header = (["pair", "ours"] + [f"{peer}/ours" for peer in peers] + ["ours MiB"]
              + [f"{peer} MiB" for peer in peers])
    rows, bars, notes = [], [], {}
    for pair in pairs:
        times = ours[pair, output]
        cells = [LABELS.get(pair, pair), f"{statistics.median(times):.3f} s" if times else "n/a"]
        bar = [pair]
        for peer in peers:
            value, state, why = ratio(seconds, status, pair, output, peer)
            if value is not None:
                cells.append(f"{value:.2f}")
                bar.append(f"{value:.4f}")
            else:
                short = "PNG only" if why == "reads PNG only" else why
                cells.append("failed" if state == "failed" else f"n/a ({short})")
                bar.append("n/a")
                notes.setdefault(f"{peer}: {why}", []).append(pair)
        for tool in ["ours"] + peers:
            values = rss.get((pair, output, tool))
            cells.append(f"{statistics.median(values):.0f}" if values else "n/a")
        rows.append(cells)
        bars.append(bar)
    with open(f"{out}/peers-{output}.dat", "w") as dat:
        dat.write("pair\t" + "\t".join(peers) + "\n")
        dat.writelines("\t".join(bar) + "\n" for bar in bars)
    return header, rows, notes


def ranges(rows, peers):
    """Each peer's smallest and largest ratio over the pairs, for the text under a table."""
    found = []
    for i, peer in enumerate(peers):
        values = [float(r[2 + i]) for r in rows if r[2 + i][0].isdigit()]
        if values:
            found.append(f"{peer} {min(values):.2f}–{max(values):.2f}")
    return "peer/ours over the pairs: " + ", ".join(found) if found else ""


def text_table(header, rows):
    widths = [max(len(str(r[i])) for r in [header] + rows) for i in range(len(header))]

    def line(cells):
        return "  ".join(str(c).rjust(w) if i else str(c).ljust(w)
                         for i, (c, w) in enumerate(zip(cells, widths)))
    return [line(header), line(["-" * w for w in widths])] + [line(r) for r in rows]


def markdown(header, rows):
    lines = ["| " + " | ".join(header) + " |",
             "|" + "|".join(["---"] + ["---:"] * (len(header) - 1)) + "|"]
    return lines + ["| " + " | ".join(r) + " |" for r in rows]


def describe(out, machine, outputs, peers):
    cpu = f"{machine['cpu']}, {machine['cores']} cores ({machine['threads']} threads)"
    lines = [
        f"Date: {machine['date']}; load average (1, 5, 15 min) {machine['load before']} before,"
        f" {machine.get('load after', 'n/a')} after",
        f"CPU: {cpu}",
        f"Memory: {machine['memory']}",
        f"Kernel: {machine['kernel']} ({machine['os']})",
        "Tools: " + ", ".join(f"{key[8:]} {value}" for key, value in machine.items()
                              if key.startswith("version ")),
    ]
    explained = [
        f"Whole processes, median of {machine['runs']} timed runs after one warm-up, ours and"
        " the peer alternating.",
        "peer/ours: the median of each peer run's wall time divided by the run of ours just"
        " before it (above 1 means ours is faster). MiB: median peak resident memory (GNU time"
        " %M).",
    ]
    commands = []
    for line in open(f"{out}/commands.tsv"):
        output, tool, command = line.rstrip("\n").split("\t")
        if output in outputs and (tool == "ours" or tool in peers):
            commands.append(f"{output}, {tool}: `{command}`")
    return cpu, lines, explained, commands


def main():
    out, elapsed, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    peers, outputs = sys.argv[4:4 + count], sys.argv[4 + count:]
    machine = dict(line.rstrip("\n").split("\t", 1) for line in open(f"{out}/machine.tsv"))
    pairs = [line.split("\t")[0] for line in open(f"{out}/pairs.tsv") if line.strip()]
    status = {}
    for line in open(f"{out}/status.tsv"):
        pair, output, peer, state, why = line.rstrip("\n").split("\t")
        status[pair, output, peer] = (state, why)
    data = read_runs(out) + (status,)
    cpu, lines, explained, commands = describe(out, machine, outputs, peers)

    md = ["# duoglance-cli against other image diff tools", ""]
    md += [f"- {text}" for text in lines] + [""]
    print()
    print("\n".join(lines))
    for output in outputs:
        header, rows, notes = table(out, pairs, peers, output, data)
        spread = ranges(rows, peers)
        notes = [f"{note} ({', '.join(where)})" for note, where in notes.items()]
        print(f"\n{TITLES[output]}\n")
        print("\n".join(text_table(header, rows)))
        print("\n".join([""] + [spread] + notes))
        md += [f"## {TITLES[output]}", ""] + markdown(header, rows) + ["", spread, ""]
        md += [f"{note}\n" for note in notes]
    print()
    print("\n".join(explained))
    print("Commands (A, B: the pair; NPM_DIR: OUT/npm):")
    print("\n".join(f"  {c}" for c in commands))
    print(f"Took {elapsed // 60} min {elapsed % 60} s. Written to {out}/peers.md and peers.png.")
    md += [f"{text}\n" for text in explained] + ["Commands (A, B: the pair; NPM_DIR: OUT/npm):", ""]
    md += [f"- {c}" for c in commands] + [""]
    md += [f"The whole run took {elapsed // 60} min {elapsed % 60} s. Chart: peers.png."]
    with open(f"{out}/peers.md", "w") as f:
        f.write("\n".join(md) + "\n")
    with open(f"{out}/chart-title.txt", "w") as title:
        title.write(f"Wall time of each tool divided by duoglance-cli's (median of"
                    f" {machine['runs']} paired runs)\\n{cpu}, {machine['memory']}")


main()
