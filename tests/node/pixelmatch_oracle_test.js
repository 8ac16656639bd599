'use strict';
// pixelmatch() of the installed package (DUOGLANCE_PACKAGE) against pixelmatch@7.2.0 itself
// (DUOGLANCE_ORACLE, installed by run_test.sh): the same count and the same output bytes on a
// table of images (opaque and transparent noise, blocks with scattered changes, the samples and
// the anti-aliased text fixtures) times a table of options, into a Buffer, a Uint8Array, a
// Uint8ClampedArray (which rounds where the others cut) and no output at all.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');

const duoglance = require(process.env.DUOGLANCE_PACKAGE);
const {PNG} = require(path.join(process.env.DUOGLANCE_ORACLE, 'pngjs'));
const [checkout] = process.argv.slice(2);

function decoded(file) {
    const png = PNG.sync.read(fs.readFileSync(file));
    return {data: new Uint8Array(png.data), width: png.width, height: png.height};
}

// A repeatable stream of numbers in [0, 1).
function randomStream(seed) {
    let state = seed >>> 0;
    return () => {
        state = (Math.imul(state, 1103515245) + 12345) >>> 0;
        return state / 4294967296;
    };
}

function noise(width, height, seed, opaque) {
    const random = randomStream(seed);
    const data = new Uint8Array(width * height * 4);
    for (let i = 0; i < data.length; i++) {
        data[i] = i % 4 === 3 && (opaque || random() < 0.3) ? 255 : Math.floor(random() * 256);
    }
    return data;
}

function blocks(width, height) {
    const data = new Uint8Array(width * height * 4);
    for (let i = 0; i < width * height; i++) {
        const v = ((Math.floor((i % width) / 5) + Math.floor(i / width / 5)) % 3) * 100;
        data.set([v, v, 255 - v, 255], i * 4);
    }
    return data;
}

// data with about fraction of its bytes replaced at random (alpha too unless keepAlpha).
function scattered(data, fraction, seed, keepAlpha) {
    const random = randomStream(seed);
    const changed = new Uint8Array(data);
    for (let i = 0; i < changed.length; i++) {
        if (random() < fraction && !(keepAlpha && i % 4 === 3)) changed[i] = Math.floor(random() * 256);
    }
    return changed;
}

function pairs() {
    const list = [];
    const [w, h] = [53, 31];
    list.push(['opaque noise', noise(w, h, 1, true), noise(w, h, 2, true), w, h]);
    const transparent = noise(w, h, 3, false);
    list.push(['transparent noise', transparent, scattered(transparent, 0.2, 4, false), w, h]);
    list.push(['opaque blocks', blocks(w, h), scattered(blocks(w, h), 0.05, 5, true), w, h]);
    list.push(['blocks, alpha changed', blocks(w, h), scattered(blocks(w, h), 0.05, 6, false), w, h]);
    const scene = decoded(path.join(checkout, 'samples', 'scene-edited.png'));
    const sceneB = decoded(path.join(checkout, 'samples', 'scene.png'));
    list.push(['samples', scene.data, sceneB.data, scene.width, scene.height]);
    const fixtures = path.join(checkout, 'tests', 'data', 'antialias');
    for (const name of fs.readdirSync(fixtures).filter((f) => f.endsWith('-a.png')).sort()) {
        const a = decoded(path.join(fixtures, name));
        const b = decoded(path.join(fixtures, name.replace(/-a\.png$/, '-b.png')));
        if (a.width === b.width && a.height === b.height) {
            list.push([name, a.data, b.data, a.width, a.height]);
        }
    }
    return list;
}

const optionTable = [
    undefined,
    {threshold: 0},
    {threshold: 0.05},
    {threshold: 0.5, includeAA: true},
    {includeAA: true},
    {alpha: 0},
    {alpha: 0.73},
    {aaColor: [0, 128, 255], diffColor: [10, 20, 30]},
    {diffColorAlt: [0, 255, 0]},
    {diffMask: true},
    {diffMask: true, includeAA: true, diffColorAlt: [1, 2, 3]},
    {alpha: 1.7},
    {alpha: -0.4, threshold: null},
    {threshold: undefined, diffColorAlt: null},
];

test('the count and the output pixels of pixelmatch@7.2.0', async () => {
    const {default: oracle} = await import(path.join(process.env.DUOGLANCE_ORACLE, 'pixelmatch',
                                                     'index.js'));
    for (const [name, a, b, width, height] of pairs()) {
        for (const options of optionTable) {
            for (const Output of [Buffer, Uint8Array, Uint8ClampedArray, null]) {
                const label = `${name} ${JSON.stringify(options)} ${Output ? Output.name : 'null'}`;
                // Filled, so that pixels the matcher leaves alone (diffMask) are compared too.
                const make = () => Output === Buffer ? Buffer.alloc(a.length, 77)
                                 : Output ? new Output(a.length).fill(77) : null;
                const theirs = make();
                const ours = make();
                const expected = oracle(a, b, theirs, width, height, options);
                assert.equal(duoglance.pixelmatch(a, b, ours, width, height, options), expected,
                             label);
                if (Output) {
                    const bytes = (o) => Buffer.from(o.buffer, o.byteOffset, o.byteLength);
                    assert.ok(bytes(ours).equals(bytes(theirs)), label);
                }
            }
        }
    }
});
