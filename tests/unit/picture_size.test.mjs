// A pack picture's pixel size, read from its header without decoding it: each
// of the four types at the pixel bound and one pixel over it, either way
// round; the type found by the bytes, not the declared one; headers that are
// broken, truncated or lead a naive reader in circles; the whole pack's check
// with its messages, for data URLs and for Blobs; and the sample packs' real
// pictures, made by real encoders.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { PACK_PICTURE_PIXELS } from '../../page/js/rules/pack_format.js';
import { PICTURE_SHORT, checkPackPictures, picturePixels, pictureSize } from '../../page/js/rules/picture_size.js';

const SAMPLES = resolve(dirname(fileURLToPath(import.meta.url)), '../fixtures/packs');

// ---- headers, built byte by byte ----

const u32 = (n) => [(n >>> 24) & 255, (n >>> 16) & 255, (n >>> 8) & 255, n & 255];
const u16 = (n) => [(n >>> 8) & 255, n & 255];
const le16 = (n) => [n & 255, (n >>> 8) & 255];
const le24 = (n) => [n & 255, (n >>> 8) & 255, (n >>> 16) & 255];
const le32 = (n) => [n & 255, (n >>> 8) & 255, (n >>> 16) & 255, (n >>> 24) & 255];
const ascii = (s) => [...s].map((c) => c.charCodeAt(0));
const bytes = (...parts) => Uint8Array.from(parts.flat());

function png(w, h) {
  return bytes([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], u32(13), ascii('IHDR'), u32(w), u32(h),
    [8, 6, 0, 0, 0], u32(0), u32(0), ascii('IEND'), u32(0));
}

/** A baseline JPEG's head: SOI, an APP0 segment of `app` bytes, `fill` extra
 * 0xFF bytes before the frame marker, then SOF0 (or `sof`). */
function jpeg(w, h, { app = 14, fill = 0, sof = 0xc0 } = {}) {
  return bytes([0xff, 0xd8], [0xff, 0xe0], u16(app + 2), new Array(app).fill(0x20), new Array(fill).fill(0xff),
    [0xff, sof], u16(17), [8], u16(h), u16(w), [3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1]);
}

function riff(chunk, data) {
  return bytes(ascii('RIFF'), le32(12 + data.length), ascii('WEBP'), ascii(chunk), le32(data.length), data);
}
const vp8 = (w, h) => riff('VP8 ', [0x10, 0x02, 0x00, 0x9d, 0x01, 0x2a, ...le16(w), ...le16(h), 0, 0]);
const vp8l = (w, h) => riff('VP8L', [0x2f, ...le32(((w - 1) | ((h - 1) << 14)) >>> 0), 0, 0, 0, 0, 0]);
const vp8x = (w, h) => riff('VP8X', [0x10, 0, 0, 0, ...le24(w - 1), ...le24(h - 1)]);

/** An ISO box: size, type, body; `size` overrides the written size
 * (0: to the end; 'large': a 64-bit size). */
function box(type, body, size) {
  const b = body.flat();
  if (size === 'large') return [...u32(1), ...ascii(type), ...u32(0), ...u32(16 + b.length), ...b];
  return [...u32(size === undefined ? 8 + b.length : size), ...ascii(type), ...b];
}
const full = (type, body, size) => box(type, [[0, 0, 0, 0], ...body], size);
const ispe = (w, h) => full('ispe', [u32(w), u32(h)]);
const ftyp = (brand = 'avif') => box('ftyp', [ascii(brand), u32(0), ascii('mif1'), ascii(brand)]);

/** An AVIF head: ftyp, then meta → iprp → ipco holding the given property
 * boxes; `before` goes between ftyp and meta (media data first). */
function avif(props, { brand, metaSize, before = [] } = {}) {
  const meta = full('meta', [full('hdlr', [u32(0), ascii('pict'), u32(0), u32(0), u32(0), [0]]),
    box('iprp', [box('ipco', props)])], metaSize);
  return bytes(ftyp(brand), before, meta);
}
const avifOf = (w, h) => avif([box('colr', [ascii('nclx'), [0, 1, 0, 13, 0, 6, 0]]), ispe(w, h)]);

const BOUND = [4301, 2420];
assert.equal(PACK_PICTURE_PIXELS, BOUND[0] * BOUND[1]);

// ---- the table ----

const TYPES = [['png', png], ['jpeg', jpeg], ['webp', vp8], ['webp', vp8l], ['webp', vp8x], ['avif', avifOf]];
const SIZES = [
  // [what, width, height, within the bound]
  ['landscape at the bound', 4301, 2420, true],
  ['portrait at the bound', 2420, 4301, true],
  ['landscape one pixel wider', 4302, 2420, false],
  ['landscape one pixel taller', 4301, 2421, false],
  ['portrait one pixel wider', 2421, 4301, false],
  ['portrait one pixel taller', 2420, 4302, false],
  ['one pixel', 1, 1, true],
];

test('each picture type reads its size from its header, at the bound and one pixel over, either way round', async () => {
  for (const [type, make] of TYPES) {
    for (const [what, w, h, within] of SIZES) {
      const head = make(w, h);
      const label = `${make.name} ${what}`;
      assert.deepEqual(pictureSize(head), { type, width: w, height: h }, label);
      const url = `data:image/${type};base64,` + Buffer.from(head).toString('base64');
      const pack = { assets: { scene: url } };
      if (within) assert.equal(await checkPackPictures(pack), pack, label);
      else await assert.rejects(checkPackPictures(pack), { message: `a picture is too large: scene is ${w} \u00d7 ${h} pixels` }, label);
    }
  }
});

test('the type is found by the bytes, not by the type a data URL or a Blob declares', async () => {
  const big = png(20000, 20000);
  await assert.rejects(checkPackPictures({ assets: { sky: 'data:image/webp;base64,' + Buffer.from(big).toString('base64') } }),
    { message: 'a picture is too large: sky is 20000 \u00d7 20000 pixels' });
  await assert.rejects(checkPackPictures({ assets: { sky: new Blob([big], { type: 'image/jpeg' }) } }),
    { message: 'a picture is too large: sky is 20000 \u00d7 20000 pixels' });
  assert.deepEqual(await picturePixels(new Blob([vp8x(16383, 2)], { type: 'image/avif' })), { type: 'webp', width: 16383, height: 2 });
});

test('headers in their less common forms', async () => {
  const cases = [
    // [what, bytes, size]
    ['JPEG with fill bytes before its frame marker', jpeg(640, 480, { fill: 5 }), [640, 480]],
    ['progressive JPEG (SOF2)', jpeg(3000, 2000, { sof: 0xc2 }), [3000, 2000]],
    ['JPEG whose segment before the frame is 0xFFFF long', jpeg(64, 32, { app: 65533 }), [64, 32]],
    ['AVIF with several extents: the largest counts', avif([ispe(100, 100), ispe(5000, 4000), ispe(4301, 2420)]), [5000, 4000]],
    ['AVIF sequence brand', avif([ispe(320, 180)], { brand: 'avis' }), [320, 180]],
    ['AVIF whose meta box has a 64-bit size', avif([ispe(320, 180)], { metaSize: 'large' }), [320, 180]],
    ['AVIF whose meta box runs to the end (size 0)', avif([ispe(320, 180)], { metaSize: 0 }), [320, 180]],
    ['AVIF with its media data before the meta box', avif([ispe(320, 180)], { before: box('mdat', [new Array(300).fill(7)]) }), [320, 180]],
  ];
  for (const [what, head, [width, height]] of cases) {
    const got = pictureSize(head);
    assert.deepEqual([got.width, got.height], [width, height], what);
  }
  // A frame header past the first bytes read (a JPEG after 200 kB of
  // metadata, an AVIF after 300 kB of media data) is found by reading on, from
  // a Blob and from a data URL alike.
  const appSegments = Array.from({ length: 4 }, () => [0xff, 0xe1, ...u16(50002), ...new Array(50000).fill(0x41)]).flat();
  const farJpeg = bytes([0xff, 0xd8], appSegments, [...jpeg(9000, 9000)].slice(2));
  const farAvif = avif([ispe(9000, 9000)], { before: box('mdat', [new Array(300000).fill(7)]) });
  for (const [what, head] of [['JPEG', farJpeg], ['AVIF', farAvif]]) {
    assert.equal(pictureSize(head.slice(0, 65536), head.length), PICTURE_SHORT, what);
    for (const pic of [new Blob([head]), 'data:image/png;base64,' + Buffer.from(head).toString('base64')]) {
      const got = await picturePixels(pic);
      assert.deepEqual([got.width, got.height], [9000, 9000], `${what} from a ${typeof pic === 'string' ? 'data URL' : 'Blob'}`);
    }
  }
});

test('bytes of another kind, a broken header or one that ends early have no size, and refuse the pack as invalid image data', async () => {
  const withBox = (b) => bytes(ftyp(), b);
  const cases = [
    ['no bytes', bytes([])],
    ['GIF', bytes(ascii('GIF89a'), le16(10), le16(10), [0, 0, 0])],
    ['SVG text', bytes(ascii('<svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"/>'))],
    ['PNG cut inside IHDR', png(10, 10).slice(0, 20)],
    ['PNG whose first chunk is not IHDR', bytes([...png(10, 10)].slice(0, 12), ascii('tEXt'), new Array(20).fill(0))],
    ['PNG of width 0', png(0, 10)],
    ['JPEG cut inside its frame header', jpeg(10, 10).slice(0, 24)],
    ['JPEG with its image data before any frame header', bytes([0xff, 0xd8, 0xff, 0xda], u16(8), new Array(6).fill(0), jpeg(10, 10).slice(2))],
    ['JPEG of height 0 (given later)', jpeg(10, 0)],
    ['JPEG with a segment length below 2', bytes([0xff, 0xd8, 0xff, 0xe0, 0, 1], jpeg(10, 10).slice(2))],
    ['JPEG with a byte that is no marker', bytes([0xff, 0xd8, 0xff, 0xe0, 0, 4, 0, 0, 0x12], jpeg(10, 10).slice(2))],
    ['JPEG that ends in fill bytes', bytes([0xff, 0xd8, 0xff, 0xff, 0xff])],
    ['WebP of another chunk first', riff('ALPH', new Array(12).fill(0))],
    ['lossy WebP that is no key frame', riff('VP8 ', [0x11, 0x02, 0x00, 0x9d, 0x01, 0x2a, ...le16(10), ...le16(10), 0, 0])],
    ['lossless WebP without its signature byte', riff('VP8L', [0x2e, ...le32(0), 0, 0, 0, 0, 0])],
    ['WebP cut in its chunk', vp8x(10, 10).slice(0, 26)],
    ['HEIF of another brand', avif([ispe(10, 10)], { brand: 'heic' })],
    ['AVIF without a meta box', bytes(ftyp(), box('mdat', [[1, 2, 3]]))],
    ['AVIF without an extent', avif([box('colr', [ascii('nclx'), [0, 1, 0, 13, 0, 6, 0]])])],
    ['AVIF with an extent of width 0', avif([ispe(0, 10)])],
    ['AVIF with a short extent', avif([full('ispe', [u32(10)])])],
    ['AVIF cut inside its meta box', avifOf(10, 10).slice(0, 60)],
    // Box sizes that would make a naive reader loop or read outside its box.
    ['AVIF box of size 4', withBox(box('free', [], 4))],
    ['AVIF box of size 0 in the middle is read to the end', withBox([...box('free', [], 0), ...full('meta', [box('iprp', [box('ipco', [])])])])],
    ['AVIF box larger than its parent', withBox(full('meta', [box('iprp', [box('ipco', [ispe(10, 10)], 400)])]))],
    ['AVIF 64-bit size below its header', withBox([...u32(1), ...ascii('meta'), ...u32(0), ...u32(8)])],
    ['AVIF 64-bit size past 2^32', withBox([...u32(1), ...ascii('meta'), ...u32(1), ...u32(0)])],
    ['ftyp smaller than its brands', bytes(u32(8), ascii('ftyp'), ascii('avif'), u32(0))],
  ];
  for (const [what, head] of cases) {
    assert.equal(pictureSize(head), null, what);
    const pack = { assets: { ok: 'data:image/png;base64,' + Buffer.from(png(8, 8)).toString('base64'), bad: new Blob([head], { type: 'image/png' }) } };
    await assert.rejects(checkPackPictures(pack), { message: 'invalid image data' }, what);
  }
  // A data URL body that is not base64 after all (a length no base64 text has).
  await assert.rejects(checkPackPictures({ assets: { a: 'data:image/png;base64,AAAAA' } }), { message: 'invalid image data' });
});

test('the first picture over the bound is named, in the pack\'s order', async () => {
  const url = (head) => 'data:image/png;base64,' + Buffer.from(head).toString('base64');
  await assert.rejects(checkPackPictures({ assets: { sky: url(png(1920, 1080)), fog: url(vp8x(8000, 8000)), hills: url(jpeg(9000, 9000)) } }),
    { message: 'a picture is too large: fog is 8000 \u00d7 8000 pixels' });
});

test('every picture of the sample packs, made by real encoders, is read and within the bound', async () => {
  const files = readdirSync(SAMPLES).filter((n) => n.endsWith('.sdpack'));
  assert.ok(files.length > 0);
  const types = new Set();
  for (const file of files) {
    const pack = JSON.parse(readFileSync(join(SAMPLES, file), 'utf8'));
    assert.equal(await checkPackPictures(pack), pack, file);
    for (const [name, pic] of Object.entries(pack.assets)) {
      const got = await picturePixels(pic);
      assert.equal(`image/${got.type}`, pic.slice(5, pic.indexOf(';')), `${file} ${name}`);
      types.add(got.type);
    }
  }
  assert.deepEqual([...types].sort(), ['avif', 'png', 'webp']);
});
