// The timings of bench/node.sh: node_bench.mjs MODULES FIRST SECOND OUT RUNS.
import fs from 'node:fs';
import path from 'node:path';
import {createRequire} from 'node:module';

const [modules, first, second, out, runsText] = process.argv.slice(2);
const runs = Number(runsText);
const require = createRequire(path.join(modules, 'x.js'));
const duoglance = require('duoglance');
const {PNG} = require('pngjs');
const {ODiffServer, compare: odiffCompare} = require('odiff-bin');
const {default: pixelmatch} = await import(path.join(modules, 'pixelmatch', 'index.js'));

// The median wall time of work over runs, after one warm-up, in milliseconds.
async function median(work) {
    await work();
    const times = [];
    for (let k = 0; k < runs; k++) {
        const start = process.hrtime.bigint();
        await work();
        times.push(Number(process.hrtime.bigint() - start) / 1e6);
    }
    times.sort((a, b) => a - b);
    return times[Math.floor(times.length / 2)];
}

const bytes = [fs.readFileSync(first), fs.readFileSync(second)];
const [a, b] = bytes.map((file) => PNG.sync.read(file));
const {width, height} = a;
const output = new Uint8Array(width * height * 4);
const pixels = (image) => ({data: image.data, width, height});
const server = new ODiffServer();
const diffFile = path.join(out, 'odiff-diff.png');

const rows = [];
const matcher = await median(() => pixelmatch(a.data, b.data, output, width, height));
const ours = await median(() => duoglance.pixelmatch(a.data, b.data, output, width, height));
rows.push(['pixelmatch(), RGBA buffers', ours, 'pixelmatch@7.2.0', matcher]);
const oursBuffers = await median(() => duoglance.compare(pixels(a), pixels(b)));
const odiffBuffers = await median(
    () => server.compareBuffers(bytes[0], 'png', bytes[1], 'png', diffFile));
rows.push(['compare(), RGBA buffers', oursBuffers, 'odiff server compareBuffers (PNG bytes)',
           odiffBuffers]);
const oursFiles = await median(() => duoglance.compare(first, second));
const odiffFiles = await median(() => odiffCompare(first, second, diffFile));
rows.push(['compare(), files', oursFiles, 'odiff compare (files)', odiffFiles]);
server.stop();

console.log(`${width} x ${height} screenshot pair, median of ${runs} runs, ms`);
for (const [name, time, peer, peerTime] of rows) {
    console.log(`${name}: ${time.toFixed(1)} | ${peer}: ${peerTime.toFixed(1)} | ` +
                `${(peerTime / time).toFixed(1)} x`);
}
