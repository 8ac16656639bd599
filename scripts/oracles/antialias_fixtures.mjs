// Draws the anti-aliasing fixtures and asks the JavaScript matcher for their counts:
//   node antialias_fixtures.mjs NPM_DIR OUT_DIR TEST_SOURCE
// writes NAME-a.png and NAME-b.png into OUT_DIR and replaces the rows between the two marker
// lines of TEST_SOURCE with {name, threshold, count with anti-aliasing counted, count without}
// for every fixture and threshold. Run through scripts/make-antialias-fixtures.
//
// Everything is drawn from integers and fixed seeds, so a second run writes the same pixels.
// The fixtures are small on purpose: each one aims at one rule of the anti-aliasing test (whose
// neighbours count, the cut-off of equal neighbours, the border, the other image), so that a
// fault in that rule moves a count.
import { createRequire } from 'node:module';
import { readFileSync, writeFileSync, mkdirSync, readdirSync, unlinkSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import path from 'node:path';

const [npmDir, outDir, testSource] = process.argv.slice(2);
if (!npmDir || !outDir || !testSource) {
    console.error('usage: node antialias_fixtures.mjs NPM_DIR OUT_DIR TEST_SOURCE');
    process.exit(2);
}
const require = createRequire(path.join(npmDir, 'package.json'));
const { PNG } = require('pngjs');
const pixelmatch = (await import(pathToFileURL(require.resolve('pixelmatch')).href)).default;

const THRESHOLDS = ['0', '0.05', '0.1', '0.3'];

// ---- images: width, height and RGBA bytes, row by row

function blank(width, height, pixel) {
    const data = new Uint8Array(width * height * 4);
    for (let k = 0; k < width * height; ++k) {
        data.set(pixel, k * 4);
    }
    return { width, height, data };
}

function get(img, x, y) {
    const k = (y * img.width + x) * 4;
    return Array.from(img.data.subarray(k, k + 4));
}

function set(img, x, y, pixel) {
    img.data.set(pixel, (y * img.width + x) * 4);
}

function copy(img) {
    return { width: img.width, height: img.height, data: Uint8Array.from(img.data) };
}

const grey = (v) => [v, v, v, 255];

// Rows of characters, one pixel each, through a palette.
function grid(rows, palette) {
    const img = blank(rows[0].length, rows.length, [0, 0, 0, 0]);
    rows.forEach((row, y) => {
        [...row].forEach((c, x) => {
            if (!(c in palette)) {
                throw new Error(`no colour for '${c}'`);
            }
            set(img, x, y, palette[c]);
        });
    });
    return img;
}

// One of the eight symmetries of the square: transposed first, then mirrored.
function turned(img, transpose, flipX, flipY) {
    const width = transpose ? img.height : img.width;
    const height = transpose ? img.width : img.height;
    const out = blank(width, height, [0, 0, 0, 0]);
    for (let y = 0; y < height; ++y) {
        for (let x = 0; x < width; ++x) {
            const sx = flipX ? width - 1 - x : x;
            const sy = flipY ? height - 1 - y : y;
            set(out, x, y, transpose ? get(img, sy, sx) : get(img, sx, sy));
        }
    }
    return out;
}

// The share of pixel (x, y) a shape covers, from 4 x 4 samples.
function coverage(inside, x, y) {
    let hits = 0;
    for (let j = 0; j < 4; ++j) {
        for (let i = 0; i < 4; ++i) {
            if (inside(x + (i + 0.5) / 4, y + (j + 0.5) / 4)) {
                ++hits;
            }
        }
    }
    return hits / 16;
}

// ink over paper, mixed by coverage; soft false draws every pixel at least half covered as ink.
function paint(width, height, inside, ink, paper, soft = true) {
    const img = blank(width, height, paper);
    for (let y = 0; y < height; ++y) {
        for (let x = 0; x < width; ++x) {
            let c = coverage(inside, x, y);
            if (!soft) {
                c = c >= 0.5 ? 1 : 0;
            }
            set(img, x, y, ink.map((v, n) => Math.round(v * c + paper[n] * (1 - c))));
        }
    }
    return img;
}

function nearSegment(px, py, [x1, y1, x2, y2], radius) {
    const dx = x2 - x1;
    const dy = y2 - y1;
    const t = Math.max(0, Math.min(1, ((px - x1) * dx + (py - y1) * dy) / (dx * dx + dy * dy)));
    const ex = x1 + t * dx - px;
    const ey = y1 + t * dy - py;
    return ex * ex + ey * ey <= radius * radius;
}

// Glyph-like strokes (an A, an o, an l and a slash) moved by (dx, dy) pixels.
function strokes(dx, dy) {
    const segments = [
        [2, 10, 5, 2], [5, 2, 8, 10], [3.5, 7, 6.5, 7],  // A
        [16, 2, 16, 10],                                  // l
        [19, 10, 22.5, 2],                                // slash
    ];
    return (px, py) => {
        const x = px - dx;
        const y = py - dy;
        const ring = Math.hypot(x - 12, y - 7.5);
        return (ring >= 1.6 && ring <= 2.9) || segments.some((s) => nearSegment(x, y, s, 0.7));
    };
}

// A pseudo-random sequence of 32-bit numbers from a seed (mulberry32).
function randomFrom(seed) {
    let s = seed >>> 0;
    return () => {
        s = (s + 0x6d2b79f5) >>> 0;
        let t = s;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return (t ^ (t >>> 14)) >>> 0;
    };
}

// ---- the fixtures

const fixtures = [];
function add(name, a, b) {
    if (a.width !== b.width || a.height !== b.height) {
        throw new Error(`${name}: sizes differ`);
    }
    fixtures.push({ name, a, b });
}
// Both orders: the matcher's test is symmetric, so a rule applied to one image only shows up in
// one of the two.
function addBothWays(name, a, b) {
    add(name, a, b);
    add(`${name}-swapped`, b, a);
}

const white = grey(255);
const black = grey(0);

// Text-like strokes moved by a whole pixel (in x, in y) and by part of one (new edge pixels).
addBothWays('text-shift-x', paint(26, 14, strokes(0, 0), black, white),
            paint(26, 14, strokes(1, 0), black, white));
addBothWays('text-shift-y', paint(26, 14, strokes(0, 0), black, white),
            paint(26, 14, strokes(0, 1), black, white));
add('text-subpixel', paint(26, 14, strokes(0, 0), [20, 40, 160, 255], [250, 245, 230, 255]),
    paint(26, 14, strokes(0.4, 0.25), [20, 40, 160, 255], [250, 245, 230, 255]));
// Strokes drawn in alpha alone, over transparent paper: both tools blend them over white.
add('text-alpha-shift-x', paint(26, 14, strokes(0, 0), black, [0, 0, 0, 0]),
    paint(26, 14, strokes(1, 0), black, [0, 0, 0, 0]));
add('text-hard-and-soft', paint(26, 14, strokes(0, 0), black, white, false),
    paint(26, 14, strokes(0, 0), black, white));

// An edge moved by one pixel, hard and with one grey column.
add('edge-moved', paint(10, 6, (x) => x < 4, black, white),
    paint(10, 6, (x) => x < 5, black, white));
add('edge-soft-moved', paint(10, 6, (x) => x < 4.5, black, white),
    paint(10, 6, (x) => x < 5.5, black, white));
add('edge-soft-darker', grid(['###g....', '###g....', '###g....', '###g....'],
                             { '#': black, '.': white, g: grey(128) }),
    grid(['###g....', '###h....', '###g....', '###g....'],
         { '#': black, '.': white, g: grey(128), h: grey(90) }));

// Diagonal edges whose gradient pixels are in one image only, and one moved by half a pixel.
const diagonal = (slope, offset) => (x, y) => y < slope * x + offset;
addBothWays('diagonal-soft-in-second', paint(12, 10, diagonal(0.6, 1.2), black, white, false),
            paint(12, 10, diagonal(0.6, 1.2), black, white));
add('diagonal-steep-shift', paint(9, 12, diagonal(2.3, -3), [30, 90, 30, 255], white),
    paint(9, 12, diagonal(2.3, -2.5), [30, 90, 30, 255], white));

// A smooth ramp with a soft diagonal on it, the second nudged by a few levels: deltas on both
// sides of every threshold.
{
    const ramp = blank(12, 6, white);
    for (let y = 0; y < 6; ++y) {
        for (let x = 0; x < 12; ++x) {
            const c = coverage(diagonal(0.5, 1), x, y);
            set(ramp, x, y, grey(Math.round(40 + 15 * x - 30 * c)));
        }
    }
    const nudged = copy(ramp);
    for (let y = 0; y < 6; ++y) {
        for (let x = 0; x < 12; ++x) {
            const [r, g, b] = get(ramp, x, y);
            const d = ((x * 7 + y * 13) % 9 - 4) * 6;
            const clamp = (v) => Math.max(0, Math.min(255, v + d));
            set(nudged, x, y, [clamp(r), clamp(g), clamp(b), 255]);
        }
    }
    add('ramp-nudged', ramp, nudged);
}

// Patches around one changed pixel P ('p' in the first image, 'q' in the second): a mid-grey
// ground m, a black cluster k whose pixel next to P is P's darkest neighbour, and a lone white
// w, P's brightest. In the second image P is white (no brighter neighbour there), so only the
// first image's view of P decides.
const patch = { m: grey(100), k: black, w: white, p: grey(160), q: white, h: grey(200) };

// The darkest neighbour with exactly three, and exactly two, neighbours equal to it.
const threeSiblings = ['mmmmmmm', 'mkkmmmm', 'mkkmmmm', 'mmmpmmm', 'mmmmwmm', 'mmmmmmm'];
const twoSiblings = ['mmmmmmm', 'mkkmmmm', 'mmkmmmm', 'mmmpmmm', 'mmmmwmm', 'mmmmmmm'];
// The rows with the character at (x, y) replaced by c.
const withAt = (rows, x, y, c) =>
    rows.map((row, j) => (j === y ? row.slice(0, x) + c + row.slice(x + 1) : row));
// The rows with P's pixel (the only 'p') as it is in the second image.
const pInB = (rows, to = 'q') => rows.map((row) => row.replace('p', to));
addBothWays('darkest-has-three-equal', grid(threeSiblings, patch),
            grid(pInB(threeSiblings, 'h'), patch));
addBothWays('darkest-has-two-equal', grid(twoSiblings, patch),
            grid(pInB(twoSiblings, 'h'), patch));

// P itself with exactly two, and exactly three, neighbours equal to it.
const pTwoEqual = ['mmmmmmm', 'mkkmmmm', 'mkkpmmm', 'mmmppmm', 'mmmmwmm', 'mmmmmmm'];
const pThreeEqual = ['mmmmmmm', 'mkkmmmm', 'mkkpmmm', 'mmmppmm', 'mmpmwmm', 'mmmmmmm'];
addBothWays('pixel-has-two-equal', grid(pTwoEqual, patch),
            grid(withAt(pTwoEqual, 3, 3, 'q'), patch));
addBothWays('pixel-has-three-equal', grid(pThreeEqual, patch),
            grid(withAt(pThreeEqual, 3, 3, 'q'), patch));

// The darkest neighbour's equal neighbours differ between the images: the second image loses
// one of them, or has the darkest neighbour where the first has ground.
addBothWays('darkest-loses-an-equal-in-other',
            grid(threeSiblings, patch),
            grid(['mmmmmmm', 'mmkmmmm', 'mkkmmmm', 'mmmhmmm', 'mmmmwmm', 'mmmmmmm'], patch));
addBothWays('darkest-only-in-other',
            grid(['mmmmmmm', 'mkkmmmm', 'mkmmmmm', 'mmmpmmm', 'mmmmwmm', 'mmmmmmm'], patch),
            grid(['mmmmmmm', 'mkkmmmm', 'mkkmmmm', 'mmmhmmm', 'mmmmwmm', 'mmmmmmm'], patch));
// Here the darkest neighbour is a lone black pixel and the brightest a white cluster that has
// its third equal neighbour in the second image only.
const whiteCluster = ['mmmmmmm', 'mmmmmmm', 'mmkmmmm', 'mmmpwmm', 'mmmwwmm', 'mmmmmmm'];
addBothWays('brightest-gains-an-equal-in-other', grid(whiteCluster, patch),
            grid(withAt(whiteCluster, 4, 5, 'w'), { ...patch, p: grey(60) }));

// Border rules, turned onto every side and corner: a missing side counts as one equal
// neighbour, for P (two equal on the border make it flat) and for its darkest neighbour (two
// equal on the border make it many).
const borderFlat = ['mmmmmm', 'mkkmmm', 'pkkmmm', 'pmmmmm', 'pwmmmm', 'mmmmmm', 'mmmmmm'];
const borderSiblings = ['mmmmmm', 'kkmmmm', 'kmmmmm', 'mpmmmm', 'mmwmmm', 'mmmmmm'];
const corner = ['pkkmm', 'wmkmm', 'mmmmm', 'mmmmm'];
const turns = [
    ['left', false, false, false], ['right', false, true, false],
    ['top', true, false, false], ['bottom', true, false, true],
];
for (const [side, t, fx, fy] of turns) {
    add(`border-flat-${side}`, turned(grid(borderFlat, patch), t, fx, fy),
        turned(grid(withAt(borderFlat, 0, 3, 'q'), patch), t, fx, fy));
    add(`border-darkest-${side}`, turned(grid(borderSiblings, patch), t, fx, fy),
        turned(grid(pInB(borderSiblings), patch), t, fx, fy));
}
for (const [name, t, fx, fy] of [
    ['top-left', false, false, false], ['top-right', false, true, false],
    ['bottom-left', false, false, true], ['bottom-right', false, true, true],
    ['top-left-transposed', true, false, false], ['bottom-right-transposed', true, true, true],
]) {
    add(`corner-${name}`, turned(grid(corner, patch), t, fx, fy),
        turned(grid(pInB(corner), patch), t, fx, fy));
}

// Images one pixel wide or high, 2 x 2 and 1 x 1: every pixel on the border.
const tiny = { k: black, g: grey(128), h: grey(170), w: white, m: grey(100) };
add('column-1x7', grid(['k', 'k', 'k', 'g', 'w', 'w', 'w'], tiny),
    grid(['k', 'k', 'k', 'h', 'w', 'w', 'k'], tiny));
add('row-7x1', grid(['kkkgwww'], tiny), grid(['wkkhwwk'], tiny));
add('square-2x2', grid(['gk', 'kw'], tiny), grid(['hk', 'kw'], tiny));
add('square-2x2-flat', grid(['gk', 'kk'], tiny), grid(['hk', 'kk'], tiny));
add('pixel-1x1', grid(['g'], tiny), grid(['h'], tiny));
add('strip-2x6', grid(['kg', 'kg', 'kg', 'kw', 'kg', 'kg'], tiny),
    grid(['kh', 'kg', 'kh', 'kw', 'kg', 'wg'], tiny));

// Blocky pictures of a few greys with scattered changes: many small cases at once.
for (const [seed, width, height] of [[1, 7, 6], [2, 8, 8], [3, 6, 5], [4, 9, 7], [7, 3, 3]]) {
    const next = randomFrom(seed);
    const levels = [0, 64, 128, 192, 255];
    const a = blank(width, height, white);
    for (let y = 0; y < height; ++y) {
        for (let x = 0; x < width; ++x) {
            // Mostly one grey per 2 x 2 block, so that flat areas and edges both occur.
            const block = randomFrom(seed * 1000 + (y >> 1) * 16 + (x >> 1))() % levels.length;
            const v = next() % 4 === 0 ? levels[next() % levels.length] : levels[block];
            set(a, x, y, grey(v));
        }
    }
    const b = copy(a);
    for (let y = 0; y < height; ++y) {
        for (let x = 0; x < width; ++x) {
            const roll = next() % 10;
            if (roll === 0) {
                set(b, x, y, grey(levels[next() % levels.length]));
            } else if (roll === 1) {
                const v = get(a, x, y)[0];
                set(b, x, y, grey(Math.max(0, Math.min(255, v + (next() % 61) - 30))));
            }
        }
    }
    add(`blocks-${seed}`, a, b);
}

// ---- the files and the table

mkdirSync(outDir, { recursive: true });
for (const file of readdirSync(outDir)) {
    if (file.endsWith('.png')) {
        unlinkSync(path.join(outDir, file));
    }
}
const rows = [];
for (const { name, a, b } of fixtures) {
    for (const [side, img] of [['a', a], ['b', b]]) {
        const png = new PNG({ width: img.width, height: img.height });
        png.data = Buffer.from(img.data);
        writeFileSync(path.join(outDir, `${name}-${side}.png`), PNG.sync.write(png));
    }
    for (const t of THRESHOLDS) {
        const threshold = Number(t);
        const counted = pixelmatch(a.data, b.data, null, a.width, a.height,
                                   { threshold, includeAA: true, checkerboard: false });
        const without = pixelmatch(a.data, b.data, null, a.width, a.height,
                                   { threshold, includeAA: false, checkerboard: false });
        rows.push(`    {"${name}", ${t}, ${counted}, ${without}},`);
    }
}

const begin = '// BEGIN matcher counts';
const end = '// END matcher counts';
const source = readFileSync(testSource, 'utf8');
const from = source.indexOf(begin);
const to = source.indexOf(end);
if (from < 0 || to < from) {
    console.error(`${testSource} has no "${begin}" ... "${end}" lines`);
    process.exit(2);
}
const head = source.slice(0, source.indexOf('\n', from) + 1);
const tail = source.slice(source.lastIndexOf('\n', to) + 1);
writeFileSync(testSource, head + rows.join('\n') + '\n' + tail);
console.log(`${fixtures.length} fixtures, ${rows.length} rows`);
