'use strict';
// The installed package (DUOGLANCE_PACKAGE) against the command line: the same JSON figures for
// the samples as files and as pixels, sync and async; bad input throws an Error or TypeError,
// never crashes, and leaves no file behind.
const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');

const duoglance = require(process.env.DUOGLANCE_PACKAGE);
const [cli, samples] = process.argv.slice(2);
const first = path.join(samples, 'scene-edited.png');
const second = path.join(samples, 'scene.png');

// The command line's JSON for args; its difference file goes to a scratch folder, and "output"
// is null as for the library without an output option.
function cliJson(args) {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'duoglance cli 🙂 '));
    try {
        const output = path.join(folder, 'difference.png');
        const run = childProcess.spawnSync(cli, ['--json', '--output', output, ...args],
                                           {encoding: 'utf8'});
        return {...JSON.parse(run.stdout), output: null};
    } finally {
        fs.rmSync(folder, {recursive: true});
    }
}

// A checkerboard of 8-pixel squares in two colours, shifted by seed.
function pattern(width, height, seed) {
    const data = Buffer.alloc(width * height * 4);
    for (let i = 0; i < width * height; i++) {
        const x = i % width, y = Math.floor(i / width);
        const on = ((x >> 3) + (y >> 3) + seed) % 2 === 0;
        data.set(on ? [240, 240, 240, 255] : [20, 60, 200, 255], i * 4);
    }
    return data;
}

test('files give the command line JSON, sync and async, for a table of options', async () => {
    const rows = [
        [{}, []],
        [{threshold: 0.3}, ['--threshold', '0.3']],
        [{ignoreAntialiasing: true, ssim: true}, ['--ignore-antialiasing', '--ssim']],
        [{ignore: [[0, 0, 40, 30], '50,50,10,10']},
         ['--ignore', '0,0,40,30', '--ignore', '50,50,10,10']],
        [{method: 'bicubic', style: 'highlight'}, ['--method', 'bicubic', '--style', 'highlight']],
    ];
    for (const [options, args] of rows) {
        const expected = cliJson([...args, first, second]);
        assert.deepEqual(duoglance.compareSync(first, second, options), expected,
                         JSON.stringify(options));
        assert.deepEqual(await duoglance.compare(first, second, options), expected,
                         JSON.stringify(options));
    }
});

test('pixels in Buffers and typed arrays, RGBA, RGB and a wider stride', async () => {
    const width = 64, height = 40;
    const a = pattern(width, height, 0), b = pattern(width, height, 1);
    b.set([20, 60, 200, 255], 0);
    const rgba = duoglance.compareSync({data: a, width, height}, {data: b, width, height});
    assert.equal(rgba.width, width);
    assert.ok(rgba.changedPixels > 0);
    const rgb = (data) => Uint8Array.from(data.filter((_, i) => i % 4 !== 3));
    assert.deepEqual(
        await duoglance.compare({data: rgb(a), width, height, channels: 3},
                                {data: new Uint8ClampedArray(rgb(b)), width, height, channels: 3}),
        rgba);
    const wide = Buffer.alloc((width * 4 + 12) * height, 7);
    for (let y = 0; y < height; y++) a.copy(wide, y * (width * 4 + 12), y * width * 4, (y + 1) * width * 4);
    assert.deepEqual(duoglance.compareSync({data: wide, width, height, stride: width * 4 + 12},
                                           {data: b, width, height}), rgba);
    const withPicture = duoglance.compareSync({data: a, width, height}, {data: b, width, height},
                                              {difference: true});
    assert.equal(withPicture.difference.length, width * height * 4);
});

test('a difference file is written where output names it, with spaces, accents, CJK and emoji', () => {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'duoglance é 節 🙂 '));
    try {
        const output = path.join(folder, 'diff é 節 🙂.png');
        const result = duoglance.compareSync(first, second, {output});
        assert.equal(result.output, output);
        assert.ok(fs.statSync(output).size > 0);
        assert.throws(() => duoglance.compareSync(first, second,
                                                  {output: path.join(folder, 'missing', 'd.png')}),
                      (e) => e.kind === 'output');
        assert.deepEqual(fs.readdirSync(folder), ['diff é 節 🙂.png']);
    } finally {
        fs.rmSync(folder, {recursive: true});
    }
});

test('bad input throws, with the kind of failure, and never crashes', async () => {
    const good = {data: Buffer.alloc(16), width: 2, height: 2};
    const rows = [
        [() => duoglance.compareSync(first, path.join(samples, 'missing.png')), 'input'],
        [() => duoglance.compareSync(first, second, {threshold: NaN}), 'usage'],
        [() => duoglance.compareSync(first, second, {threshold: 2}), 'usage'],
        [() => duoglance.compareSync(first, second, {noSuchOption: 1}), 'usage'],
        [() => duoglance.compareSync({data: Buffer.alloc(15), width: 2, height: 2}, good), 'usage'],
        [() => duoglance.compareSync({data: Buffer.alloc(16), width: 2, height: 2, stride: 7}, good),
         'usage'],
    ];
    for (const [call, kind] of rows) {
        assert.throws(call, (e) => e instanceof Error && e.kind === kind, call.toString());
    }
    for (const bad of [null, 42, {data: [1, 2, 3], width: 1, height: 1},
                       {data: Buffer.alloc(4), width: NaN, height: 1},
                       {data: Buffer.alloc(4), width: 1.5, height: 1},
                       {data: Buffer.alloc(4), width: 2 ** 32 + 1, height: 1}]) {
        assert.throws(() => duoglance.compareSync(bad, good), TypeError);
        await assert.rejects(duoglance.compare(good, bad), TypeError);
    }
    await assert.rejects(duoglance.compare(first, second, {threshold: NaN}),
                         (e) => e.kind === 'usage');
});

test('several compares at once resolve each to its own figures', async () => {
    const expected = cliJson([first, second]);
    const same = cliJson([first, first]);
    const results = await Promise.all([0, 1, 2, 3, 4, 5].map(
        (k) => duoglance.compare(first, k % 2 ? first : second)));
    results.forEach((r, k) => assert.deepEqual(r, k % 2 ? same : expected));
});

test('pixelmatch refuses what the matcher refuses, and NaN or bad colours', () => {
    const a = new Uint8Array(16), b = new Uint8Array(16).fill(200);
    const rows = [
        [() => duoglance.pixelmatch([0, 0, 0, 0], a, null, 1, 1), /Uint8Array, Uint8ClampedArray or Buffer/],
        [() => duoglance.pixelmatch(new Uint16Array(16), b, null, 2, 2), /Buffer expected/],
        [() => duoglance.pixelmatch(a, new Uint8Array(12), null, 2, 2), /Image sizes do not match/],
        [() => duoglance.pixelmatch(a, b, new Uint8Array(12), 2, 2), /Image sizes do not match/],
        [() => duoglance.pixelmatch(a, b, null, 3, 2), /does not match width\/height/],
        [() => duoglance.pixelmatch(a, b, null, NaN, 2), /does not match width\/height/],
        [() => duoglance.pixelmatch(a, b, null, 2, 2, {threshold: NaN}), /threshold/],
        [() => duoglance.pixelmatch(a, b, null, 2, 2, {alpha: Infinity}), /alpha/],
        [() => duoglance.pixelmatch(a, b, null, 2, 2, {diffColor: [1, 2]}), /diffColor/],
        [() => duoglance.pixelmatch(a, b, null, 2, 2, {aaColor: [1, 2, 300]}), /aaColor/],
        [() => duoglance.pixelmatch(a, b, null, 2, 2, {diffColorAlt: [NaN, 0, 0]}), /diffColorAlt/],
    ];
    for (const [call, message] of rows) {
        assert.throws(call, message, call.toString());
    }
    assert.equal(duoglance.pixelmatch(a, b, undefined, 2, 2), 4);
    // As the matcher reads them: undefined is the default, null is 0, a numeric text its number.
    assert.equal(duoglance.pixelmatch(a, b, null, 2, 2, {threshold: undefined}), 4);
    assert.equal(duoglance.pixelmatch(a, b, null, 2, 2, {threshold: null}), 4);
    assert.equal(duoglance.pixelmatch(a, b, null, 2, 2, {threshold: '1'}), 0);
    assert.equal(duoglance.pixelmatch(a, b, null, '2', 2), 4);
    assert.equal(duoglance.pixelmatch(new Uint8Array(0), new Uint8Array(0), null, 0, 0), 0);
    assert.equal(duoglance.pixelmatch(Buffer.from(a), new Uint8ClampedArray(b), null, 4, 1), 4);
});

test("the README's example runs and prints the figures", () => {
    const readme = fs.readFileSync(path.join(samples, '..', 'README.md'), 'utf8');
    const marker = readme.indexOf('tests/node/binding_test.js runs this example');
    const start = readme.indexOf('```js\n', marker) + 6;
    const example = readme.slice(start, readme.indexOf('```\n', start));
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'duoglance example 🙂 '));
    try {
        fs.writeFileSync(path.join(folder, 'example.js'), example);
        const run = childProcess.spawnSync(process.execPath, [path.join(folder, 'example.js')], {
            cwd: path.join(samples, '..'),
            encoding: 'utf8',
            env: {...process.env, NODE_PATH: path.dirname(process.env.DUOGLANCE_PACKAGE)},
        });
        assert.equal(run.stderr, '');
        assert.match(run.stdout, /^[0-9.]+% similar, [1-9][0-9]* pixels changed\n1 pixel differs\n$/);
        assert.equal(run.status, 1);
    } finally {
        fs.rmSync(folder, {recursive: true});
    }
});
