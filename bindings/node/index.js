'use strict';
// Duoglance for Node: compare(), compareSync() over libduoglance, and pixelmatch() with the
// signature, options and results of the JavaScript matcher pixelmatch 7. The arguments are
// checked here, so that the addon only sees the shapes it reads.
const path = require('path');

const native = require(path.join(__dirname, 'prebuilt', `${process.platform}-${process.arch}`,
                                 'duoglance.node'));

function isBytes(value) {
    return value instanceof Uint8Array || value instanceof Uint8ClampedArray;
}

// A path, or raw pixels {data, width, height[, channels, stride]}.
function input(value, name) {
    if (typeof value === 'string') return value;
    if (value === null || typeof value !== 'object' || !isBytes(value.data)) {
        throw new TypeError(`${name}: a path or {data, width, height} of raw pixels expected`);
    }
    const channels = value.channels === undefined ? 4 : value.channels;
    const stride = value.stride === undefined ? value.width * channels : value.stride;
    for (const [key, number] of [['width', value.width], ['height', value.height],
                                 ['channels', channels], ['stride', stride]]) {
        if (!Number.isSafeInteger(number) || number < 1 || number > 0x7fffffff) {
            throw new TypeError(`${name}.${key}: a whole number from 1 to 2^31 - 1 expected, got ${number}`);
        }
    }
    return {data: value.data, width: value.width, height: value.height, channels, stride};
}

function kebab(name) {
    return name.replace(/[A-Z]/g, (c) => '-' + c.toLowerCase());
}

// The options as [name, value] pairs for the C API: camelCase names as the command line's long
// names, ignore's boxes one pair each, difference: true as keepDifference.
function optionPairs(options) {
    if (options === undefined || options === null) return [];
    if (typeof options !== 'object') throw new TypeError('options: an object expected');
    const pairs = [];
    for (const [name, value] of Object.entries(options)) {
        if (value === undefined) continue;
        if (name === 'difference') {
            pairs.push(['keepDifference', Boolean(value)]);
        } else if (name === 'ignore') {
            for (const box of Array.isArray(value[0]) || typeof value[0] === 'string' ? value : [value]) {
                pairs.push(['ignore', Array.isArray(box) ? box.join(',') : String(box)]);
            }
        } else if (['string', 'number', 'boolean'].includes(typeof value)) {
            pairs.push([kebab(name), value]);
        } else {
            throw new TypeError(`options.${name}: a string, number or boolean expected`);
        }
    }
    return pairs;
}

function figures(outcome) {
    const result = JSON.parse(outcome.json);
    if (outcome.difference !== null) result.difference = outcome.difference;
    return result;
}

function compareSync(a, b, options) {
    return figures(native.compareSync(input(a, 'a'), input(b, 'b'), optionPairs(options)));
}

function compare(a, b, options) {
    try {
        return native.compare(input(a, 'a'), input(b, 'b'), optionPairs(options)).then(figures);
    } catch (error) {
        return Promise.reject(error);
    }
}

const matcherDefaults = {
    threshold: 0.1, includeAA: false, alpha: 0.1, aaColor: [255, 255, 0], diffColor: [255, 0, 0],
    diffColorAlt: null, diffMask: false,
};

function colour(value, name) {
    if (!Array.isArray(value) || value.length !== 3 ||
        !value.every((c) => Number.isInteger(c) && c >= 0 && c <= 255)) {
        throw new TypeError(`${name}: [R, G, B] of whole numbers 0 to 255 expected`);
    }
    return value;
}

// A number as the matcher reads it (null is 0, a numeric text its number); NaN and the
// infinities, which the matcher would compare with anyway, are refused.
function finite(value, name) {
    const number = typeof value === 'bigint' || typeof value === 'symbol' ? NaN : Number(value);
    if (!Number.isFinite(number)) {
        throw new TypeError(`${name}: a finite number expected, got ${String(value)}`);
    }
    return number;
}

function pixelmatch(img1, img2, output, width, height, options) {
    if (!isBytes(img1) || !isBytes(img2) || (output && !isBytes(output))) {
        throw new Error('Image data: Uint8Array, Uint8ClampedArray or Buffer expected.');
    }
    if (img1.length !== img2.length || (output && output.length !== img1.length)) {
        throw new Error(`Image sizes do not match. Image 1 size: ${img1.length}, image 2 size: ${img2.length}`);
    }
    // Sizes as the matcher reads them (a numeric text is its number); no pixels, no difference.
    const [w, h] = [Number(width), Number(height)];
    if (!Number.isSafeInteger(w) || !Number.isSafeInteger(h) || w < 0 || h < 0 ||
        img1.length !== w * h * 4) {
        throw new Error(`Image data size does not match width/height. Expecting ${width * height * 4}. Got ${img1.length}`);
    }
    if (img1.length === 0) return 0;
    // As the matcher: an option left undefined has its default.
    const o = {...matcherDefaults};
    for (const [key, value] of Object.entries(options || {})) {
        if (value !== undefined) o[key] = value;
    }
    return native.pixelmatch(img1, img2, output || null, w, h, {
        threshold: finite(o.threshold, 'threshold'),
        alpha: finite(o.alpha, 'alpha'),
        includeAA: Boolean(o.includeAA),
        diffMask: Boolean(o.diffMask),
        aaColor: colour(o.aaColor, 'aaColor'),
        diffColor: colour(o.diffColor, 'diffColor'),
        diffColorAlt: o.diffColorAlt ? colour(o.diffColorAlt, 'diffColorAlt') : [0, 0, 0],
        hasDiffColorAlt: Boolean(o.diffColorAlt),
        outputRounds: output instanceof Uint8ClampedArray,
    });
}

module.exports = {compare, compareSync, pixelmatch, version: native.version};
