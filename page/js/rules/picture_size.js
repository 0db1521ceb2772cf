// The pixel size of a pack's picture, read from its header without decoding
// it. A picture of a few hundred kilobytes can declare 20000 × 20000 pixels,
// and the web view decodes every picture it draws whole: such a layer holds
// gigabytes for as long as the pack is drawn. So every picture's size is read
// before anything decodes it, and a pack with one above PACK_PICTURE_PIXELS
// is refused.
//
// The type is recognised by the bytes, never by the declared MIME type: the
// browser sniffs, and a body typed image/webp that holds a PNG is decoded as
// a PNG. The four types a pack may carry are read: PNG (IHDR), JPEG (the first
// start-of-frame segment), WebP (VP8, VP8L or the VP8X canvas) and AVIF (the
// largest of the sizes its boxes and its coded data give, see avif_size.js).
// Bytes of any other kind, or whose size cannot be read, have no size: a
// picture the page cannot measure is one it cannot bound. No DOM here.

import { PACK_PICTURE_HEIGHT, PACK_PICTURE_PIXELS, PACK_PICTURE_WIDTH, packError } from './pack_format.js';
import { base64Bytes } from './base64.js';
import { fourcc, u16be, u32be } from './byte_fields.js';
import { PICTURE_SHORT, avifSize, isAvif } from './avif_size.js';

export { PICTURE_SHORT };

/** How much of a picture is read first; a JPEG whose frame header lies
 * further (after large metadata), or an AVIF whose coded data runs on past it
 * (an AVIF is read to the end of its last item or sample), is read again with
 * twice as much, up to the whole picture. */
const HEAD_BYTES = 65536;

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
// JPEG start-of-frame markers: C0 to CF but C4 (Huffman tables), C8
// (reserved) and CC (arithmetic coding conditions).
const JPEG_SOF = new Set([0xc0, 0xc1, 0xc2, 0xc3, 0xc5, 0xc6, 0xc7, 0xc9, 0xca, 0xcb, 0xcd, 0xce, 0xcf]);

function startsWith(b, bytes) {
  return bytes.every((v, i) => b[i] === v);
}

/** A size, or null when either side is 0 (a size the header leaves open). */
function size(type, width, height) {
  return width > 0 && height > 0 ? { type, width, height } : null;
}

function pngSize(b) {
  // The signature, then IHDR first: length 13, type, width, height.
  if (b.length < 24) return PICTURE_SHORT;
  if (fourcc(b, 12) !== 'IHDR') return null;
  return size('png', u32be(b, 16), u32be(b, 20));
}

function jpegSize(b) {
  let i = 2;
  for (;;) {
    if (i >= b.length) return PICTURE_SHORT;
    if (b[i] !== 0xff) return null;
    // Any number of fill bytes may stand before a marker.
    while (i < b.length && b[i] === 0xff) i++;
    if (i >= b.length) return PICTURE_SHORT;
    const marker = b[i++];
    // Markers without a segment: restart markers and TEM.
    if ((marker >= 0xd0 && marker <= 0xd7) || marker === 0x01) continue;
    // The image data or its end before any frame header: no size.
    if (marker === 0xda || marker === 0xd9 || marker === 0x00) return null;
    if (i + 2 > b.length) return PICTURE_SHORT;
    const length = u16be(b, i);
    if (length < 2) return null;
    if (JPEG_SOF.has(marker)) {
      if (length < 7) return null;
      if (i + 7 > b.length) return PICTURE_SHORT;
      // Length, sample precision, then the number of lines and of samples per line.
      return size('jpeg', u16be(b, i + 5), u16be(b, i + 3));
    }
    i += length;
  }
}

function webpSize(b) {
  // "RIFF", its length, "WEBP", then the first chunk's type and length.
  if (b.length < 30) return PICTURE_SHORT;
  const chunk = fourcc(b, 12);
  const d = 20;
  if (chunk === 'VP8 ') {
    // A key frame: the frame tag (3 bytes), the start code, then 14-bit width and height.
    if ((b[d] & 1) !== 0 || b[d + 3] !== 0x9d || b[d + 4] !== 0x01 || b[d + 5] !== 0x2a) return null;
    return size('webp', (b[d + 6] | (b[d + 7] << 8)) & 0x3fff, (b[d + 8] | (b[d + 9] << 8)) & 0x3fff);
  }
  if (chunk === 'VP8L') {
    // The signature byte, then width - 1 and height - 1 in 14 bits each.
    if (b[d] !== 0x2f) return null;
    const bits = (b[d + 1] | (b[d + 2] << 8) | (b[d + 3] << 16) | (b[d + 4] << 24)) >>> 0;
    return size('webp', (bits & 0x3fff) + 1, ((bits >>> 14) & 0x3fff) + 1);
  }
  if (chunk === 'VP8X') {
    // Flags and three reserved bytes, then the canvas: width - 1 and height - 1 in 24 bits each.
    const w = b[d + 4] | (b[d + 5] << 8) | (b[d + 6] << 16);
    const h = b[d + 7] | (b[d + 8] << 8) | (b[d + 9] << 16);
    return size('webp', w + 1, h + 1);
  }
  return null;
}

/** The pixel size of a picture from its first bytes: { type, width, height };
 * null when the bytes are none of the four types or their header gives no
 * size; PICTURE_SHORT when the header goes on past the bytes given. `total`
 * is the whole picture's length in bytes (the bytes given when absent). */
export function pictureSize(bytes, total = bytes.length) {
  const b = bytes;
  if (b.length < 4) return b.length < total ? PICTURE_SHORT : null;
  let found = null;
  if (startsWith(b, PNG_SIGNATURE)) found = pngSize(b);
  else if (b[0] === 0xff && b[1] === 0xd8 && b[2] === 0xff) found = jpegSize(b);
  else if (b.length >= 12 && fourcc(b, 0) === 'RIFF' && fourcc(b, 8) === 'WEBP') found = webpSize(b);
  else if (isAvif(b)) found = avifSize(b, total);
  else if (b.length < 16 && b.length < total) found = PICTURE_SHORT;
  return found === PICTURE_SHORT && b.length >= total ? null : found;
}

/** Whether a picture of this size may be drawn. */
export function pictureWithinBound(width, height) {
  return width * height <= PACK_PICTURE_PIXELS;
}

/** The first `n` bytes of a picture: a Blob, or a data URL (only the base64
 * characters that hold them are decoded). Throws for a body that is not
 * base64. */
async function pictureHead(pic, n) {
  if (typeof pic !== 'string') return { bytes: new Uint8Array(await pic.slice(0, n).arrayBuffer()), total: pic.size };
  const body = pic.slice(pic.indexOf(',') + 1);
  const padding = body.endsWith('==') ? 2 : body.endsWith('=') ? 1 : 0;
  const total = Math.floor((body.length * 3) / 4) - padding;
  const chars = Math.ceil(n / 3) * 4;
  return { bytes: base64Bytes(chars >= body.length ? body : body.slice(0, chars)), total };
}

/** The size of one picture (a Blob or a data URL), reading no more of it
 * than its header needs; null when it has none. */
export async function picturePixels(pic) {
  for (let n = HEAD_BYTES; ; n *= 2) {
    let head;
    try {
      head = await pictureHead(pic, n);
    } catch (e) {
      return null;
    }
    const found = pictureSize(head.bytes, head.total);
    if (found !== PICTURE_SHORT) return found;
    if (head.bytes.length >= head.total) return null;
  }
}

/** Refuses a validated pack when one of its pictures has no readable size
 * ("invalid image data") or is larger than PACK_PICTURE_PIXELS, with the
 * bound in the message. Decodes no picture. */
export async function checkPackPictures(pack) {
  for (const [name, pic] of Object.entries(pack.assets)) {
    const found = await picturePixels(pic);
    if (!found) packError('invalid image data');
    if (!pictureWithinBound(found.width, found.height)) {
      packError(`a picture is too large: ${name} is ${found.width} \u00d7 ${found.height} pixels, ` +
        `at most ${PACK_PICTURE_WIDTH} \u00d7 ${PACK_PICTURE_HEIGHT} pixels`);
    }
  }
  return pack;
}
