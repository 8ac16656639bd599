// Prints the changed-pixel counts of the JavaScript matcher for one PNG pair:
//   node pixelmatch_count.mjs NPM_DIR FIRST SECOND THRESHOLD...
// one line per threshold: THRESHOLD<TAB>count with anti-aliasing counted<TAB>count without.
// Semi-transparent pixels are blended over white (checkerboard: false), as duoglance-cli does.
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import path from 'node:path';

const [npmDir, first, second, ...thresholds] = process.argv.slice(2);
const require = createRequire(path.join(npmDir, 'package.json'));
const { PNG } = require('pngjs');
const pixelmatch = (await import(pathToFileURL(require.resolve('pixelmatch')).href)).default;

const a = PNG.sync.read(readFileSync(first));
const b = PNG.sync.read(readFileSync(second));
if (a.width !== b.width || a.height !== b.height) {
    console.error(`sizes differ: ${a.width}x${a.height} and ${b.width}x${b.height}`);
    process.exit(2);
}
for (const t of thresholds) {
    const threshold = Number(t);
    const counted = pixelmatch(a.data, b.data, null, a.width, a.height,
                               { threshold, includeAA: true, checkerboard: false });
    const without = pixelmatch(a.data, b.data, null, a.width, a.height,
                               { threshold, includeAA: false, checkerboard: false });
    console.log(`${t}\t${counted}\t${without}`);
}
