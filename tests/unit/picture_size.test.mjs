// A pack picture's pixel size, read from its header without decoding it: each
// of the four types at the pixel bound and one pixel over it, either way
// round; the type found by the bytes, not the declared one; headers that are
// broken, truncated or lead a naive reader in circles; the whole pack's check
// with its messages, for data URLs and for Blobs; AVIF grids and sequences,
// made by avifenc and then made to lie about their size where decoders do not
// look; and the sample packs' real pictures, made by real encoders.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { PACK_PICTURE_PIXELS } from '../../page/js/rules/pack_format.js';
import { PICTURE_SHORT, checkPackPictures, picturePixels, pictureSize } from '../../page/js/rules/picture_size.js';

const FIXTURES = resolve(dirname(fileURLToPath(import.meta.url)), '../fixtures');
const SAMPLES = join(FIXTURES, 'packs');
const PICTURES = join(FIXTURES, 'pictures');

// ---- headers, built byte by byte ----

const u32 = (n) => [(n >>> 24) & 255, (n >>> 16) & 255, (n >>> 8) & 255, n & 255];
const u32be = (b) => ((b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3]) >>> 0;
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
  const b = body.flat(Infinity);
  if (size === 'large') return [...u32(1), ...ascii(type), ...u32(0), ...u32(16 + b.length), ...b];
  return [...u32(size === undefined ? 8 + b.length : size), ...ascii(type), ...b];
}
const full = (type, body, size, version = 0, flags = 0) => box(type, [[version, (flags >> 16) & 255, (flags >> 8) & 255, flags & 255], ...body], size);
const ispe = (w, h) => full('ispe', [u32(w), u32(h)]);
const av1C = (units = []) => box('av1C', [[0x81, 0x00, 0x1c, 0x00], units]);
const ftyp = (brand = 'avif') => box('ftyp', [ascii(brand), u32(0), ascii('mif1'), ascii(brand)]);

/** Bits, most significant first, padded to whole bytes. */
function bits(...fields) {
  const out = [];
  let acc = 0;
  let n = 0;
  for (const [value, width] of fields) {
    for (let k = width - 1; k >= 0; k--) {
      acc = acc * 2 + (Math.floor(value / 2 ** k) % 2);
      if (++n % 8 === 0) { out.push(acc); acc = 0; }
    }
  }
  if (n % 8) out.push(acc * 2 ** (8 - (n % 8)));
  return out;
}

/** An AV1 unit: type, size field (one byte: payloads here are short), payload. */
const obu = (type, payload) => [(type << 3) | 2, payload.length, ...payload];
/** An AV1 sequence header for frames of at most w × h: the reduced still
 * picture form, or (`full`) the long form with timing, a decoder model and
 * two operating points; the fields after the sizes are left zero. */
function sequenceHeader(w, h, { full: long = false } = {}) {
  const head = long
    ? [[0, 3], [0, 1], [0, 1],
      // timing: units, scale, an equal interval of 5 in uvlc; a decoder model with 5-bit delays
      [1, 1], [1001, 32], [60000, 32], [1, 1], [0, 3], [1, 1], [5, 3], [1, 1], [4, 5], [1001, 32], [9, 5], [9, 5],
      // display delays; two operating points, the first at level 4.0 with a tier, its model and its delay
      [1, 1], [1, 5], [0x101, 12], [8, 5], [0, 1], [1, 1], [7, 5], [9, 5], [1, 1], [1, 1], [3, 4], [0x102, 12], [4, 5], [0, 1], [0, 1]]
    : [[0, 3], [1, 1], [1, 1], [8, 5]];
  return obu(1, [...bits(...head, [15, 4], [15, 4], [w - 1, 16], [h - 1, 16]), 0, 0, 0]);
}
/** An item's or a sample's coded data: a temporal delimiter, the sequence
 * header (unless `header` is false), then a frame. */
const frame = (w, h, header = true) => [...obu(2, []), ...(header ? sequenceHeader(w, h) : []), ...obu(6, [0x10, 0, 0, 0, 0])];

/**
 * An AVIF built box by box. Each item: { id, type, props (boxes), more (raw
 * property numbers besides its own), data (bytes, put in the media data;
 * none: no location), idat (true: put in the item data box) }. Tracks:
 * { width, height (tkhd), entry: [w, h] (the AV1 sample entry), samples
 * (coded data each, a chunk each), table (changes to the sample table:
 * count, firstChunk, entry; tkhd: false leaves the header out) }. `primary`
 * is the pitm's id (the first item's by default); `refs` are [from, [to...]]
 * grid inputs; `before` goes between ftyp and meta; `metaSize` overrides
 * meta's size; `ilocEdit(entry, item)` may change an item's location entry
 * (its fields: id, method, other file, extent count, offset, length).
 */
function heif({ brand = 'avif', items, primary = items[0].id, refs = [], tracks = [], before = [], metaSize, ilocEdit = (e) => e } = {}) {
  const props = [];
  const ipma = [];
  for (const item of items) {
    const indices = [...(item.props || []).map((p) => props.push(p)), ...(item.more || [])];
    ipma.push([u16(item.id), [indices.length], indices]);
  }
  const build = (mdatStart) => {
    const media = [];
    const idat = [];
    const iloc = [];
    let at = mdatStart;
    for (const item of items.filter((x) => x.data)) {
      const inIdat = !!item.idat;
      const offset = inIdat ? idat.length : at;
      for (const v of item.data) (inIdat ? idat : media).push(v);
      if (!inIdat) at += item.data.length;
      iloc.push(ilocEdit([u16(item.id), u16(inIdat ? 1 : 0), u16(0), u16(1), u32(offset), u32(item.data.length)], item));
    }
    const trakBoxes = tracks.map((t) => {
      const chunks = t.samples.map((data) => { const o = at; for (const v of data) media.push(v); at += data.length; return o; });
      const table = t.table || {};
      return box('trak', [
        table.tkhd === false ? [] : full('tkhd', [u32(0), u32(0), u32(1), u32(0), u32(0), new Array(8).fill(0), u16(0), u16(0), u16(0), u16(0),
          u32(0x10000), u32(0), u32(0), u32(0), u32(0x10000), u32(0), u32(0), u32(0), u32(0x40000000),
          u32(t.width * 65536), u32(t.height * 65536)]),
        box('mdia', [box('minf', [box('stbl', [
          full('stsd', [u32(1), box('av01', [new Array(6).fill(0), u16(1), new Array(16).fill(0), u16(t.entry[0]), u16(t.entry[1]),
            u32(0x480000), u32(0x480000), u32(0), u16(1), new Array(32).fill(0), u16(24), u16(0xffff), av1C()])]),
          full('stsz', [u32(0), u32(table.count ?? t.samples.length), t.samples.map((d) => u32(d.length))]),
          full('stsc', [u32(1), u32(table.firstChunk ?? 1), u32(1), u32(table.entry ?? 1)]),
          full('stco', [u32(chunks.length), chunks.map(u32)]),
        ])])]),
      ]);
    });
    const meta = full('meta', [
      full('hdlr', [u32(0), ascii('pict'), u32(0), u32(0), u32(0), [0]]),
      full('pitm', [u16(primary)]),
      full('iinf', [u16(items.length), items.map((x) => full('infe', [u16(x.id), u16(0), ascii(x.type), [0]], undefined, 2))]),
      full('iloc', [[0x44, 0x00], u16(iloc.length), iloc], undefined, 1),
      refs.length ? full('iref', refs.map(([from, to]) => box('dimg', [u16(from), u16(to.length), to.map(u16)]))) : [],
      box('iprp', [box('ipco', props), full('ipma', [u32(ipma.length), ipma])]),
      idat.length ? box('idat', [idat]) : [],
    ], metaSize);
    const moov = tracks.length ? box('moov', trakBoxes) : [];
    return { head: [...ftyp(brand), ...before.flat(Infinity), ...meta, ...moov], media };
  };
  const { head } = build(0);
  const { head: real, media } = build(head.length + 8);
  return Uint8Array.from([...real, ...box('mdat', [media])]);
}

/** A still AVIF of w × h: one AV1 item with its extent, its configuration and its coded data. */
const avifOf = (w, h, options = {}) => heif({ items: [{ id: 1, type: 'av01', props: [ispe(w, h), av1C()], data: frame(w, h) }], ...options });
/** An AVIF whose items have these extents (the coded data agreeing), the first the primary. */
const avifItems = (...sizes) => heif({ items: sizes.map(([w, h], i) => ({ id: i + 1, type: 'av01', props: [ispe(w, h)], data: frame(w, h) })) });

/** An ImageGrid description: rows × columns, output w × h (32-bit fields when `wide`). */
const imageGrid = (rows, columns, w, h, wide = false) => [0, wide ? 1 : 0, rows - 1, columns - 1, ...(wide ? [...u32(w), ...u32(h)] : [...u16(w), ...u16(h)])];
/** A grid of rows × columns tiles of tw × th: the grid item (id 1) and the tiles (ids 2...). */
function gridItems(rows, columns, tw, th, { out = [columns * tw, rows * th], extent = out, description, idat = false, tileType = 'av01' } = {}) {
  const tiles = Array.from({ length: rows * columns }, (_, k) => ({ id: k + 2, type: tileType, props: [ispe(tw, th)], data: frame(tw, th) }));
  return {
    items: [{ id: 1, type: 'grid', props: [ispe(...extent)], data: description || imageGrid(rows, columns, ...out, out[0] > 65535), idat }, ...tiles],
    refs: [[1, tiles.map((t) => t.id)]],
  };
}

/** A sequence: a still item, and a track of frames (a key frame with its
 * sequence header, then one without). */
function sequence({ tkhd = [320, 180], entry = [320, 180], frames = [[320, 180], [320, 180, false]], item = [320, 180], table } = {}) {
  return heif({
    brand: 'avis',
    items: [{ id: 1, type: 'av01', props: [ispe(...item)], data: frame(...item) }],
    tracks: [{ width: tkhd[0], height: tkhd[1], entry, samples: frames.map((f) => frame(...f)), table }],
  });
}

const BOUND = [4301, 2420];
assert.equal(PACK_PICTURE_PIXELS, BOUND[0] * BOUND[1]);
/** The refusal of a picture over the bound. */
const tooLarge = (name, w, h) => `a picture is too large: ${name} is ${w} \u00d7 ${h} pixels, at most 4301 \u00d7 2420 pixels`;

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
      else await assert.rejects(checkPackPictures(pack), { message: tooLarge('scene', w, h) }, label);
    }
  }
});

test('the type is found by the bytes, not by the type a data URL or a Blob declares', async () => {
  const big = png(20000, 20000);
  await assert.rejects(checkPackPictures({ assets: { sky: 'data:image/webp;base64,' + Buffer.from(big).toString('base64') } }),
    { message: tooLarge('sky', 20000, 20000) });
  await assert.rejects(checkPackPictures({ assets: { sky: new Blob([big], { type: 'image/jpeg' }) } }),
    { message: tooLarge('sky', 20000, 20000) });
  assert.deepEqual(await picturePixels(new Blob([vp8x(16383, 2)], { type: 'image/avif' })), { type: 'webp', width: 16383, height: 2 });
});

test('headers in their less common forms', async () => {
  const grid = (rows, columns, tw, th, options) => heif(gridItems(rows, columns, tw, th, options));
  const cases = [
    // [what, bytes, size]
    ['JPEG with fill bytes before its frame marker', jpeg(640, 480, { fill: 5 }), [640, 480]],
    ['progressive JPEG (SOF2)', jpeg(3000, 2000, { sof: 0xc2 }), [3000, 2000]],
    ['JPEG whose segment before the frame is 0xFFFF long', jpeg(64, 32, { app: 65533 }), [64, 32]],
    ['AVIF with several items: the largest counts', avifItems([100, 100], [5000, 4000], [4301, 2420]), [5000, 4000]],
    ['AVIF sequence brand without a track', avifOf(320, 180, { brand: 'avis' }), [320, 180]],
    ['AVIF whose meta box has a 64-bit size', avifOf(320, 180, { metaSize: 'large' }), [320, 180]],
    ['AVIF whose meta box runs to the end (size 0)', avifOf(320, 180, { metaSize: 0 }), [320, 180]],
    ['AVIF with other media data before the meta box', avifOf(320, 180, { before: box('mdat', [new Array(300).fill(7)]) }), [320, 180]],
    ['AV1 sequence header with timing, a decoder model and two operating points',
      heif({ items: [{ id: 1, type: 'av01', props: [ispe(640, 360)], data: [...obu(2, []), ...sequenceHeader(640, 360, { full: true })] }] }), [640, 360]],
    ['AVIF item whose last unit has no size field',
      heif({ items: [{ id: 1, type: 'av01', props: [ispe(64, 64)], data: [...sequenceHeader(64, 64), 6 << 3, 1, 2, 3] }] }), [64, 64]],
    ['AVIF with a sequence header in its codec configuration too',
      heif({ items: [{ id: 1, type: 'av01', props: [ispe(64, 64), av1C(sequenceHeader(64, 64))], data: frame(64, 64) }] }), [64, 64]],
    ['AVIF grid whose tiles reach past its edges by less than a tile', grid(2, 2, 1000, 600, { out: [1999, 1100] }), [2000, 1200]],
    ['AVIF grid described in the item data box', grid(2, 2, 960, 540, { idat: true }), [1920, 1080]],
    ['AVIF grid described with 32-bit sizes',
      grid(1, 2, 64, 64, { description: [0, 1, 0, 1, ...u32(128), ...u32(64)] }), [128, 64]],
    ['AVIF sequence', sequence(), [320, 180]],
  ];
  for (const [what, head, [width, height]] of cases) {
    const got = pictureSize(head);
    assert.deepEqual(got && [got.width, got.height], [width, height], what);
  }
  // A frame header past the first bytes read (a JPEG after 200 kB of
  // metadata, an AVIF after 300 kB of other media data, or whose own coded
  // data lies 300 kB on) is found by reading on, from a Blob and from a data
  // URL alike.
  const appSegments = Array.from({ length: 4 }, () => [0xff, 0xe1, ...u16(50002), ...new Array(50000).fill(0x41)]).flat();
  const farJpeg = bytes([0xff, 0xd8], appSegments, [...jpeg(9000, 9000)].slice(2));
  const farAvif = avifOf(9000, 9000, { before: box('mdat', [new Array(300000).fill(7)]) });
  const farData = heif({ items: [{ id: 2, type: 'Exif', data: new Array(300000).fill(7) },
    { id: 1, type: 'av01', props: [ispe(9000, 9000)], data: frame(9000, 9000) }], primary: 1 });
  for (const [what, head] of [['JPEG', farJpeg], ['AVIF', farAvif], ['AVIF data', farData]]) {
    assert.equal(pictureSize(head.slice(0, 65536), head.length), PICTURE_SHORT, what);
    for (const pic of [new Blob([head]), 'data:image/png;base64,' + Buffer.from(head).toString('base64')]) {
      const got = await picturePixels(pic);
      assert.deepEqual([got.width, got.height], [9000, 9000], `${what} from a ${typeof pic === 'string' ? 'data URL' : 'Blob'}`);
    }
  }
});

test('bytes of another kind, a broken header or one that ends early have no size, and refuse the pack as invalid image data', async () => {
  const withBox = (b) => bytes(ftyp(), b);
  const still = (props, data = frame(10, 10), extra = {}) => heif({ items: [{ id: 1, type: 'av01', props, data }], ...extra });
  const grid = (rows, columns, tw, th, options) => heif(gridItems(rows, columns, tw, th, options));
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
    ['HEIF of another brand', avifOf(10, 10, { brand: 'heic' })],
    ['AVIF without a meta box', bytes(ftyp(), box('mdat', [[1, 2, 3]]))],
    ['AVIF image item without an extent', still([box('colr', [ascii('nclx'), [0, 1, 0, 13, 0, 6, 0]])])],
    ['AVIF image item with two extents', still([ispe(10, 10), ispe(10, 10)])],
    ['AVIF with an extent of width 0', still([ispe(0, 10)])],
    ['AVIF with a short extent', still([full('ispe', [u32(10)])])],
    ['AVIF cut inside its meta box', avifOf(10, 10).slice(0, 60)],
    ['AVIF cut inside its coded data', avifOf(10, 10).slice(0, -4)],
    ['AVIF whose primary item is none of its items', avifOf(10, 10, { primary: 7 })],
    ['AVIF item without data', heif({ items: [{ id: 1, type: 'av01', props: [ispe(10, 10)] }] })],
    ['AVIF item whose data lies in another file', avifOf(10, 10, { ilocEdit: (e) => [e[0], e[1], u16(1), ...e.slice(3)] })],
    ['AVIF item whose data is built from other items', avifOf(10, 10, { ilocEdit: (e) => [e[0], u16(2), ...e.slice(2)] })],
    ['AVIF item whose data runs past the file', avifOf(10, 10, { ilocEdit: (e) => [...e.slice(0, 5), u32(4000)] })],
    ['AVIF item named twice', heif({ items: [{ id: 1, type: 'av01', props: [ispe(10, 10)], data: frame(10, 10) }, { id: 1, type: 'av01', props: [ispe(10, 10)], data: frame(10, 10) }] })],
    ['AVIF item whose property is none of the container', heif({ items: [{ id: 1, type: 'av01', props: [ispe(10, 10)], more: [9], data: frame(10, 10) }] })],
    ['AVIF item data without a sequence header', still([ispe(10, 10)], frame(10, 10, false))],
    ['AVIF unit whose size runs past its data', still([ispe(10, 10)], [...obu(2, []), (1 << 3) | 2, 40, 0, 0])],
    ['AVIF unit with its forbidden bit set', still([ispe(10, 10)], [0x80 | (2 << 3) | 2, 0, ...frame(10, 10)])],
    ['AVIF sequence header cut before its sizes', still([ispe(10, 10)], [...obu(1, [0x18, 0x07])])],
    ['AVIF grid described in version 1', grid(2, 2, 64, 64, { description: [1, ...imageGrid(2, 2, 128, 128).slice(1)] })],
    ['AVIF grid description with a byte over', grid(2, 2, 64, 64, { description: [...imageGrid(2, 2, 128, 128), 0] })],
    ['AVIF grid description cut short', grid(2, 2, 64, 64, { description: imageGrid(2, 2, 128, 128).slice(0, 6) })],
    ['AVIF grid of output width 0', grid(2, 2, 64, 64, { description: imageGrid(2, 2, 0, 128) })],
    ['AVIF grid whose tiles are no AV1 items', grid(2, 2, 64, 64, { tileType: 'hvc1' })],
    ['AVIF with an overlay', heif({ ...gridItems(1, 2, 64, 64), items: gridItems(1, 2, 64, 64).items.map((x) => x.id === 1 ? { ...x, type: 'iovl' } : x) })],
    ['AVIF grid without its description', heif({ ...gridItems(2, 2, 64, 64), items: gridItems(2, 2, 64, 64).items.map((x) => x.id === 1 ? { ...x, data: undefined } : x) })],
    ['AVIF sequence whose chunks hold more samples than it counts', sequence({ table: { count: 1 } })],
    ['AVIF sequence whose chunks hold fewer samples than it counts', sequence({ table: { count: 3 } })],
    ['AVIF sequence whose first run of chunks starts at chunk 2', sequence({ table: { firstChunk: 2 } })],
    ['AVIF sequence whose track has no header', sequence({ table: { tkhd: false } })],
    ['AVIF sequence whose frames name a sample entry it lacks', sequence({ table: { entry: 2 } })],
    // Box sizes that would make a naive reader loop or read outside its box.
    ['AVIF box of size 4', withBox(box('free', [], 4))],
    ['AVIF box of size 0 in the middle is read to the end', withBox([...box('free', [], 0), ...full('meta', [box('iprp', [box('ipco', [])])])])],
    ['AVIF box larger than its parent', withBox(full('meta', [box('iprp', [box('ipco', [ispe(10, 10)], 400)])]))],
    ['AVIF 64-bit size below its header', withBox([...u32(1), ...ascii('meta'), ...u32(0), ...u32(8)])],
    ['AVIF 64-bit size past 2^32', withBox([...u32(1), ...ascii('meta'), ...u32(1), ...u32(0)])],
    ['AVIF with two meta boxes', bytes([...avifOf(10, 10)], full('meta', []))],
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
    { message: tooLarge('fog', 8000, 8000) });
});

// ---- AVIF grids and sequences: what decoders size them by ----

/** A picture made by avifenc (tests/fixtures/pictures/make_pictures.sh). */
const made = (name) => new Uint8Array(readFileSync(join(PICTURES, name)));
/** Where a run of bytes begins in b; it must occur exactly once. */
function find(b, run) {
  const at = [];
  for (let i = 0; i + run.length <= b.length; i++) if (run.every((v, k) => b[i + k] === v)) at.push(i);
  assert.equal(at.length, 1, `the run ${run} occurs once`);
  return at[0];
}
/** b with each [from, to] run of bytes swapped in place (of the same length). */
function rewrite(b, ...pairs) {
  const out = Uint8Array.from(b);
  for (const [from, to] of pairs) {
    assert.equal(from.length, to.length);
    out.set(to, find(b, from));
  }
  return out;
}
// The places avifenc's files say a size: an item's extent, a grid's
// description (rows and columns, output width and height), a track header's
// width and height (after its matrix) and an AV1 sample entry's.
const extentRun = (w, h) => [...ascii('ispe'), 0, 0, 0, 0, ...u32(w), ...u32(h)];
const gridRun = (rows, columns, w, h) => imageGrid(rows, columns, w, h);
const trackRun = (w, h) => [0x40, 0, 0, 0, ...u32(w * 65536), ...u32(h * 65536)];
const entryRun = (w, h) => [...ascii('av01'), 0, 0, 0, 0, 0, 0, 0, 1, ...new Array(16).fill(0), ...u16(w), ...u16(h)];
/** The location of a grid description in a version 0 item location box:
 * item 1 (or `id`), no other file, one extent, the description's 8 bytes. */
const gridPlace = (b, grid, { id = 1, offset = find(b, grid) } = {}) => [...u16(id), 0, 0, 0, 1, ...u32(offset), ...u32(8)];

test('AVIF grids and sequences are measured by every size a decoder may use; one that lies about its size is refused', async () => {
  const vast = made('grid_16384x16384_8x8.avif');
  const vastGrid = gridRun(8, 8, 16384, 16384);
  const screen = made('grid_3840x2160_2x2.avif');
  const screenGrid = gridRun(2, 2, 3840, 2160);
  const wide = made('grid_8800x2420_2x1.avif');
  const frames = made('sequence_8192x8192_2_frames.avif');
  const rows = [
    // [what, bytes, the size read (null: none, invalid image data)]
    ['a still, as avifenc makes it', made('still_320x180.avif'), [320, 180]],
    ['a 3840 × 2160 grid in four tiles', screen, [3840, 2160]],
    ['a short sequence of three frames', made('sequence_320x180_3_frames.avif'), [320, 180]],
    ['a 16384 × 16384 grid whose own extent says 1024 × 1024', rewrite(vast, [extentRun(16384, 16384), extentRun(1024, 1024)]),
      [16384, 16384]],
    ['the same, its description saying 1024 × 1024 too: its 64 tiles of 2048 × 2048 are all decoded',
      rewrite(vast, [extentRun(16384, 16384), extentRun(1024, 1024)], [vastGrid, gridRun(8, 8, 1024, 1024)]), [16384, 16384]],
    ['the same, its tiles\' extents saying 128 × 128 too: their coded frames are larger than their extents',
      rewrite(vast, [extentRun(16384, 16384), extentRun(1024, 1024)], [vastGrid, gridRun(8, 8, 1024, 1024)],
        [extentRun(2048, 2048), extentRun(128, 128)]), null],
    ['a grid whose description is larger than its own extent', rewrite(screen, [extentRun(3840, 2160), extentRun(1920, 1080)]), null],
    ['a grid whose description and extent say 3840 × 2400: its tiles cannot cover it',
      rewrite(screen, [extentRun(3840, 2160), extentRun(3840, 2400)], [screenGrid, gridRun(2, 2, 3840, 2400)]), null],
    ['a grid of two 4400 × 2420 tiles whose extents and description all say half of that each way',
      rewrite(wide, [extentRun(8800, 2420), extentRun(4400, 1210)], [gridRun(1, 2, 8800, 2420), gridRun(1, 2, 4400, 1210)],
        [extentRun(4400, 2420), extentRun(2200, 1210)]), [4400, 2420]],
    ['a grid whose description lies past the end of the file',
      rewrite(screen, [gridPlace(screen, screenGrid), gridPlace(screen, screenGrid, { offset: screen.length })]), null],
    ['a grid whose description has no location', rewrite(screen, [gridPlace(screen, screenGrid), gridPlace(screen, screenGrid, { id: 9 })]), null],
    ['an 8192 × 8192 sequence whose item extent says 1000 × 1000', rewrite(frames, [extentRun(8192, 8192), extentRun(1000, 1000)]),
      [8192, 8192]],
    ['the same, its track header and sample entry saying 1000 × 1000 too: its frames are coded at 8192 × 8192',
      rewrite(frames, [extentRun(8192, 8192), extentRun(1000, 1000)], [trackRun(8192, 8192), trackRun(1000, 1000)],
        [entryRun(8192, 8192), entryRun(1000, 1000)]), [8192, 8192]],
  ];
  for (const [what, b, size] of rows) {
    const got = pictureSize(b);
    assert.deepEqual(got, size && { type: 'avif', width: size[0], height: size[1] }, what);
    const pack = { assets: { scene: new Blob([b], { type: 'image/avif' }) } };
    if (!size) await assert.rejects(checkPackPictures(pack), { message: 'invalid image data' }, what);
    else if (size[0] * size[1] > PACK_PICTURE_PIXELS) await assert.rejects(checkPackPictures(pack), { message: tooLarge('scene', ...size) }, what);
    else assert.equal(await checkPackPictures(pack), pack, what);
  }
});

test('AVIF sizes that only the coded data or the track tells are measured too', () => {
  const item = (w, h, coded, props = []) => heif({ items: [{ id: 1, type: 'av01', props: [ispe(w, h), ...props], data: frame(...coded) }] });
  // Items that share their data in part would have it read once for each:
  // the coded data read in all may not exceed the file.
  const pads = 200;
  const shared = [...new Array(pads).fill([(15 << 3) | 2, 0]).flat(), ...frame(10, 10)];
  let first = 0;
  const overlapping = heif({
    items: Array.from({ length: pads }, (_, k) => ({ id: k + 1, type: 'av01', ...(k === 0 ? { props: [ispe(10, 10)], data: shared } : { more: [1], data: [] }) })),
    ilocEdit: (e, x) => {
      if (x.id === 1) first = u32be(e[4]);
      return [...e.slice(0, 4), u32(first + 2 * (x.id - 1)), u32(shared.length - 2 * (x.id - 1))];
    },
  });
  const rows = [
    // [what, bytes, the size read (null: none)]
    ['an item coded at 8192 × 8192 in a 320 × 180 extent', item(320, 180, [8192, 8192]), [8192, 8192]],
    ['an item coded at 640 × 360 in a 320 × 180 extent', item(320, 180, [640, 360]), null],
    ['an item whose codec configuration allows 640 × 360 in a 320 × 180 extent', item(320, 180, [320, 180], [av1C(sequenceHeader(640, 360))]), null],
    ['an item coded at a smaller size than its extent', item(320, 180, [300, 180]), [320, 180]],
    ['a track whose frames are coded at 8192 × 8192', sequence({ frames: [[8192, 8192], [8192, 8192, false]] }), [8192, 8192]],
    ['a track whose later key frame is coded at 8192 × 8192', sequence({ frames: [[320, 180], [8192, 8192]] }), [8192, 8192]],
    ['a track whose frames are coded at 640 × 360 in a 320 × 180 sample entry', sequence({ frames: [[640, 360], [640, 360, false]] }), null],
    ['a track header of 8192 × 8192', sequence({ tkhd: [8192, 8192] }), [8192, 8192]],
    ['an AV1 sample entry of 8192 × 8192', sequence({ entry: [8192, 8192] }), [8192, 8192]],
    ['items whose data overlap in part', overlapping, null],
  ];
  for (const [what, b, size] of rows) assert.deepEqual(pictureSize(b), size && { type: 'avif', width: size[0], height: size[1] }, what);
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
