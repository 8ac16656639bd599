// Types of the duoglance Node package (index.js).

/** Raw pixels: height rows of width pixels, channels bytes each (4: RGBA, 3: RGB). */
export interface Pixels {
    data: Uint8Array | Uint8ClampedArray;
    width: number;
    height: number;
    /** 4 (R, G, B, A; the default) or 3 (R, G, B, opaque). */
    channels?: 3 | 4;
    /** Bytes from one row to the next; width * channels by default. */
    stride?: number;
}

/** An image file's path (PNG, JPEG, BMP, TGA) or raw pixels. */
export type Input = string | Pixels;

/**
 * The command line's options of one pair, by their long names in camelCase
 * (threshold, ignoreAntialiasing, method, sizeMismatch, style, shiftTolerance, ssim, mask,
 * output, ...): a number, a boolean for a flag, or the value's text as the command line takes it.
 */
export interface CompareOptions {
    /** Boxes to ignore: [x, y, width, height] or "x,y,w,h", one or a list. */
    ignore?: string | number[] | Array<string | number[]>;
    /** true: the result carries the difference picture in `difference`. */
    difference?: boolean;
    [option: string]: string | number | boolean | undefined | unknown;
}

/** The fields of `duoglance-cli --json` (README: The command line), and the picture if asked. */
export interface Figures {
    passed: boolean;
    width: number;
    height: number;
    changedPixels: number;
    changedPercent: number;
    changedBounds: {x: number; y: number; width: number; height: number} | null;
    /** RGBA rows, packed, width x height, with `difference: true`. */
    difference?: Buffer;
    [field: string]: unknown;
}

/** An Error of the library, with the kind of failure ("usage", "input", "output", ...). */
export interface DuoglanceError extends Error {
    kind: string;
}

/** Compares two images off the main thread. */
export function compare(a: Input, b: Input, options?: CompareOptions): Promise<Figures>;
/** Compares two images on the calling thread. */
export function compareSync(a: Input, b: Input, options?: CompareOptions): Figures;

/** The options of pixelmatch 7. */
export interface PixelmatchOptions {
    threshold?: number;
    includeAA?: boolean;
    alpha?: number;
    aaColor?: [number, number, number];
    diffColor?: [number, number, number];
    diffColorAlt?: [number, number, number] | null;
    diffMask?: boolean;
}

type ImageData = Uint8Array | Uint8ClampedArray;

/** pixelmatch 7's function: the count of differing pixels, the picture drawn into output. */
export function pixelmatch(img1: ImageData, img2: ImageData, output: ImageData | null | undefined,
                           width: number, height: number, options?: PixelmatchOptions): number;

/** The library's version, "20.02". */
export const version: string;
