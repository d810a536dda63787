// Reads and writes the PNGs the game's screenshots are (8-bit RGB or RGBA, not interlaced), so
// two screenshots can be told apart pixel by pixel when their bytes differ.
import fs from 'node:fs';
import zlib from 'node:zlib';

const SIGNATURE = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]);

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// {width, height, channels, pixels} of a PNG file; throws on any other kind of picture.
export function readPng(file) {
  const data = fs.readFileSync(file);
  if (data.length < 8 || !data.subarray(0, 8).equals(SIGNATURE)) throw new Error(`${file}: not a PNG`);
  let width = 0, height = 0, channels = 0;
  const idat = [];
  for (let at = 8; at + 8 <= data.length;) {
    const length = data.readUInt32BE(at);
    const type = data.toString('latin1', at + 4, at + 8);
    const body = data.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      const depth = body[8], colour = body[9], interlace = body[12];
      channels = colour === 6 ? 4 : colour === 2 ? 3 : 0;
      if (depth !== 8 || !channels || interlace) throw new Error(`${file}: not 8-bit RGB(A) without interlace`);
    } else if (type === 'IDAT') {
      idat.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  if (raw.length !== height * (stride + 1)) throw new Error(`${file}: ${raw.length} bytes of pixels for ${width}x${height}`);
  const pixels = Buffer.alloc(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = pixels.subarray(y * stride, (y + 1) * stride);
    const up = y ? pixels.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? out[i - channels] : 0, b = up[i], c = i >= channels ? up[i - channels] : 0;
      const predictor = [0, a, b, (a + b) >> 1, paeth(a, b, c)][filter];
      if (predictor === undefined) throw new Error(`${file}: row ${y} has filter ${filter}`);
      out[i] = (line[i] + predictor) & 255;
    }
  }
  return { width, height, channels, pixels };
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(buffer) {
  let c = 0xffffffff;
  for (const byte of buffer) c = CRC_TABLE[(c ^ byte) & 255] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, body) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(body.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])), 0);
  return Buffer.concat([head, body, crc]);
}

// Writes RGBA pixels as a PNG.
export function writePng(file, width, height, rgba) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 6;
  const raw = Buffer.alloc(height * (width * 4 + 1));
  for (let y = 0; y < height; ++y) rgba.copy(raw, y * (width * 4 + 1) + 1, y * width * 4, (y + 1) * width * 4);
  fs.writeFileSync(file, Buffer.concat([SIGNATURE, chunk('IHDR', header), chunk('IDAT', zlib.deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0))]));
}

// How two pictures differ: the count of differing pixels, their bounding box and the largest
// difference of one channel; with `diffFile`, a picture of them (the first faded, differences red).
export function comparePng(fileA, fileB, diffFile) {
  const a = readPng(fileA), b = readPng(fileB);
  if (a.width !== b.width || a.height !== b.height || a.channels !== b.channels)
    return { sizes: `${a.width}x${a.height}x${a.channels} against ${b.width}x${b.height}x${b.channels}` };
  const n = a.channels;
  let pixels = 0, largest = 0;
  const box = { left: a.width, top: a.height, right: -1, bottom: -1 };
  const picture = diffFile ? Buffer.alloc(a.width * a.height * 4) : null;
  for (let y = 0; y < a.height; ++y) {
    for (let x = 0; x < a.width; ++x) {
      const at = (y * a.width + x) * n;
      let worst = 0;
      for (let c = 0; c < n; ++c) worst = Math.max(worst, Math.abs(a.pixels[at + c] - b.pixels[at + c]));
      if (worst) {
        ++pixels;
        largest = Math.max(largest, worst);
        box.left = Math.min(box.left, x);
        box.right = Math.max(box.right, x);
        box.top = Math.min(box.top, y);
        box.bottom = Math.max(box.bottom, y);
      }
      if (picture) {
        const o = (y * a.width + x) * 4;
        if (worst) picture.set([255, 0, 0, 255], o);
        else picture.set([a.pixels[at] >> 2, a.pixels[at + 1] >> 2, a.pixels[at + 2] >> 2, 255], o);
      }
    }
  }
  if (picture && pixels) writePng(diffFile, a.width, a.height, picture);
  return { pixels, largest, box: pixels ? box : null };
}

// Whether the rectangle [x, y, w, h] (pixels, clipped to the pictures) holds the same pixels in both.
export function sameRegion(fileA, fileB, [x, y, w, h]) {
  const a = readPng(fileA), b = readPng(fileB);
  if (a.width !== b.width || a.height !== b.height || a.channels !== b.channels) return false;
  const x0 = Math.max(0, Math.floor(x)), y0 = Math.max(0, Math.floor(y));
  const x1 = Math.min(a.width, Math.ceil(x + w)), y1 = Math.min(a.height, Math.ceil(y + h));
  for (let row = y0; row < y1; ++row) {
    const from = (row * a.width + x0) * a.channels, to = (row * a.width + x1) * a.channels;
    if (!a.pixels.subarray(from, to).equals(b.pixels.subarray(from, to))) return false;
  }
  return true;
}
