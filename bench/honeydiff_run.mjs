// One comparison by @vizzly-testing/honeydiff as a user of its Node API writes it, so that
// bench/peers.sh can time it as a whole process (node's start included):
//   node honeydiff_run.mjs NPM_DIR FIRST SECOND DIFF.png
// Its defaults (CIEDE2000 threshold 2.0) but with its anti-aliasing test off, since
// duoglance-cli's default run counts every changed pixel; the highlighted difference goes to
// DIFF. Prints the changed pixels; exits 0 when the images match, 1 when they differ.
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';
import path from 'node:path';

const [npmDir, first, second, diff] = process.argv.slice(2);
const require = createRequire(path.join(npmDir, 'package.json'));
const honeydiff = await import(pathToFileURL(require.resolve('@vizzly-testing/honeydiff')).href);
const result = await honeydiff.compare(first, second, {
    antialiasing: false,
    diffPath: diff,
    overwrite: true,
});
console.log(`${result.diffPixels} pixels differ (${result.diffPercentage.toFixed(3)} %)`);
process.exitCode = result.isDifferent ? 1 : 0;
