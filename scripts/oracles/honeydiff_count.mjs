// Prints the changed-pixel counts of @vizzly-testing/honeydiff (CIEDE2000) for one PNG pair:
//   node honeydiff_count.mjs NPM_DIR FIRST SECOND THRESHOLD...
// one line per threshold: THRESHOLD<TAB>count, with its anti-aliasing test off, so that the
// count is of every pixel pair whose ΔE00 exceeds the threshold.
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';
import path from 'node:path';

const [npmDir, first, second, ...thresholds] = process.argv.slice(2);
const require = createRequire(path.join(npmDir, 'package.json'));
const honeydiff = await import(pathToFileURL(require.resolve('@vizzly-testing/honeydiff')).href);
for (const t of thresholds) {
    const result = await honeydiff.compare(first, second, { threshold: Number(t), antialiasing: false });
    console.log(`${t}\t${result.diffPixels}`);
}
