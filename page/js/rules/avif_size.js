// The pixel sizes an AVIF may be decoded to, read from its boxes and from the
// AV1 headers of its coded data, without decoding it. An AVIF says its size in
// several places, and decoders do not trust the one a simple reader would
// take (the image spatial extent, `ispe`): a grid is put together at the size
// its own description (ImageGrid) gives, from tiles each decoded at the size
// of its AV1 sequence header, all held at once; an image sequence is decoded
// from its track, whose frames may be larger than any item of its meta box.
// So every size a decoder may use is read, and the largest counts:
// - every image spatial extent (`ispe`);
// - each grid's output size, and its tiles laid side by side;
// - each AV1 sequence header's largest frame, in every item's and every
//   sample's coded data and in the codec configurations (`av1C`);
// - each track's header size (`tkhd`) and its AV1 sample entries' sizes.
// A file whose sizes cannot all be read has none (an image overlay, whose
// canvas is not read, among them). A file whose sizes disagree with what its
// items declare (a grid's description unlike its extent, tiles that do not
// cover the grid or leave a row or column over, coded frames larger than
// their item's extent or sample entry) has none either, unless one of them is
// already too large to draw, which is the better answer.
//
// Broken boxes end the read: every count is checked against the bytes that
// hold it, and the coded data read in all may not exceed the file's length
// (honest files share item data whole or not at all), so no box can make the
// reader loop or read a file's worth of bytes more than once. No DOM here.

import { PACK_PICTURE_PIXELS } from './pack_format.js';
import { fourcc, u16be, u32be } from './byte_fields.js';

/** The readers' answer when the boxes go on past the bytes given: read more. */
export const PICTURE_SHORT = 'short';
/** Thrown for boxes or coded data that cannot be read as they claim. */
const BROKEN = 'broken';

// AVIF brands a browser decodes as AVIF (a still picture or a sequence).
const AVIF_BRANDS = new Set(['avif', 'avis']);
// AV1 open bitstream unit types that matter here.
const OBU_SEQUENCE_HEADER = 1;
// Item construction methods this reader (like the decoders) follows: an offset
// in the file, or in the meta box's item data box.
const IN_FILE = 0;
const IN_IDAT = 1;

/** A big-endian reader of b from start to end: reading past end throws
 * BROKEN (a box too short for what it says), past the bytes given throws
 * PICTURE_SHORT. */
function reader(b, start, end) {
  let i = start;
  const take = (n) => {
    if (i + n > end) throw BROKEN;
    if (i + n > b.length) throw PICTURE_SHORT;
    const at = i;
    i += n;
    return at;
  };
  const r = {
    u8: () => b[take(1)],
    u16: () => u16be(b, take(2)),
    u32: () => u32be(b, take(4)),
    fourcc: () => fourcc(b, take(4)),
    /** An unsigned number of 0, 4 or 8 bytes (beyond 2^53 it is past any file anyway). */
    uint: (n) => {
      if (n === 0) return 0;
      if (n === 4) return r.u32();
      if (n === 8) return r.u32() * 4294967296 + r.u32();
      throw BROKEN;
    },
    /** A full box's version (its flags are kept in r.flags). */
    version: () => {
      const v = r.u8();
      r.flags = (r.u8() << 16) | r.u16();
      return v;
    },
    skip: (n) => take(n),
    at: () => i,
    flags: 0,
  };
  return r;
}

/** The boxes of b from start to end (end may lie past the bytes given): each
 * { type, body, end }, body being where its contents begin. Throws
 * PICTURE_SHORT when a box header lies past the bytes given, BROKEN for a box
 * whose size cannot hold its own header or runs past end. A box of size 0
 * runs to end. */
function* boxes(b, start, end) {
  let i = start;
  while (i < end) {
    if (i + 8 > end) throw BROKEN;
    if (i + 8 > b.length) throw PICTURE_SHORT;
    let length = u32be(b, i);
    const type = fourcc(b, i + 4);
    let body = i + 8;
    if (length === 1) {
      if (i + 16 > b.length) throw PICTURE_SHORT;
      length = u32be(b, i + 8) * 4294967296 + u32be(b, i + 12);
      body = i + 16;
    } else if (length === 0) {
      length = end - i;
    }
    if (length < body - i || i + length > end) throw BROKEN;
    yield { type, body, end: i + length };
    i += length;
  }
}

/** The child boxes of the given types, by type: each at most once (a second
 * one would leave open which of them a decoder reads). */
function children(b, start, end, types) {
  const found = {};
  for (const box of boxes(b, start, end)) {
    if (!types.includes(box.type)) continue;
    if (found[box.type]) throw BROKEN;
    found[box.type] = box;
  }
  return found;
}

/** Whether the bytes begin with a file type box that names an AVIF brand. */
export function isAvif(b) {
  if (b.length < 16 || fourcc(b, 4) !== 'ftyp') return false;
  const length = u32be(b, 0);
  if (length < 16) return false;
  if (AVIF_BRANDS.has(fourcc(b, 8))) return true;
  // The compatible brands follow the major brand and its version.
  for (let i = 16; i + 4 <= Math.min(length, b.length); i += 4) if (AVIF_BRANDS.has(fourcc(b, i))) return true;
  return false;
}

// ---- AV1 coded data ----

/** The largest frame an AV1 sequence header allows, { width, height }: its
 * fields up to max_frame_height_minus_1, read bit by bit from b[start, end). */
function sequenceHeaderSize(b, start, end) {
  let bit = start * 8;
  const f = (n) => {
    let v = 0;
    for (let k = 0; k < n; k++, bit++) {
      if (bit >= end * 8) throw BROKEN;
      v = v * 2 + ((b[bit >> 3] >> (7 - (bit & 7))) & 1);
    }
    return v;
  };
  f(3); // seq_profile
  f(1); // still_picture
  if (f(1)) {
    // reduced_still_picture_header: one level, nothing else before the sizes.
    f(5);
  } else {
    let decoderModel = false;
    let bufferDelayBits = 0;
    if (f(1)) {
      // timing_info: two 32-bit numbers, then a picture interval in uvlc.
      f(32);
      f(32);
      if (f(1)) {
        // uvlc: leading zeros up to a 1, then as many bits (none from 32 zeros on).
        let zeros = 0;
        while (!f(1)) zeros++;
        if (zeros < 32) f(zeros);
      }
      decoderModel = f(1) === 1;
      if (decoderModel) {
        bufferDelayBits = f(5) + 1;
        f(32);
        f(5);
        f(5);
      }
    }
    const initialDisplayDelay = f(1) === 1;
    const points = f(5) + 1;
    for (let p = 0; p < points; p++) {
      f(12); // operating_point_idc
      if (f(5) > 7) f(1); // seq_level_idx, then seq_tier from level 4.0 on
      if (decoderModel && f(1)) f(2 * bufferDelayBits + 1);
      if (initialDisplayDelay && f(1)) f(4);
    }
  }
  const widthBits = f(4) + 1;
  const heightBits = f(4) + 1;
  return { width: f(widthBits) + 1, height: f(heightBits) + 1 };
}

/** The sizes of every sequence header among the AV1 units in b[start, end)
 * (each unit with its size field, the last one maybe without, running to
 * end). */
function av1Sizes(b, start, end) {
  const sizes = [];
  let i = start;
  while (i < end) {
    const header = b[i];
    // The forbidden bit must be 0; an extension byte may follow the header.
    if (header & 0x80) throw BROKEN;
    i += header & 0x04 ? 2 : 1;
    let length = end - i;
    if (header & 0x02) {
      length = 0;
      for (let k = 0; ; k++) {
        if (k === 8 || i >= end) throw BROKEN;
        const byte = b[i++];
        length += (byte & 0x7f) * 2 ** (7 * k);
        if (!(byte & 0x80)) break;
      }
    }
    if (i > end || length > end - i) throw BROKEN;
    if (((header >> 3) & 0x0f) === OBU_SEQUENCE_HEADER) sizes.push(sequenceHeaderSize(b, i, i + length));
    i += length;
  }
  return sizes;
}

/** Where an AV1 codec configuration box (`av1C`) keeps the units the coded
 * data will repeat (maybe none): after four bytes of settings. */
function av1ConfigUnits(box) {
  if (box.body + 4 > box.end) throw BROKEN;
  return [{ offset: box.body + 4, length: box.end - box.body - 4 }];
}

/** A grid's description (ImageGrid): { rows, columns, width, height }. */
function gridDescription(b, start, end) {
  const r = reader(b, start, end);
  if (r.u8() !== 0) throw BROKEN; // version
  const wide = (r.u8() & 1) === 1;
  const rows = r.u8() + 1;
  const columns = r.u8() + 1;
  const width = wide ? r.u32() : r.u16();
  const height = wide ? r.u32() : r.u16();
  if (r.at() !== end || width === 0 || height === 0) throw BROKEN;
  return { rows, columns, width, height };
}

// ---- the reading of one file ----

/** What one AVIF says of its sizes: the largest a decoder may use, and
 * whether they all agree with what the file's items and tracks declare. */
function avifFacts(b, total) {
  let largest = null;
  let agree = true;
  const sizes = {
    add: (s) => {
      if (!largest || s.width * s.height > largest.width * largest.height) largest = s;
    },
    disagree: () => {
      agree = false;
    },
  };
  // The data read in all, counted in bytes (data asked for again counts
  // one): it cannot exceed the file when no data is shared but whole.
  let budget = total;
  const seen = new Map();

  /** What `parse(bytes, start, end)` finds in data made of extents (each
   * { offset, length } in the file). Data asked for again (tiles that share
   * their coded data) is not read again. */
  const read = (extents, parse) => {
    if (!seen.has(parse)) seen.set(parse, new Map());
    const done = seen.get(parse);
    const key = extents.map((e) => `${e.offset}+${e.length}`).join(',');
    if (done.has(key)) {
      if (--budget < 0) throw BROKEN;
      return done.get(key);
    }
    let length = 0;
    for (const e of extents) {
      if (e.offset + e.length > total) throw BROKEN;
      length += e.length;
    }
    budget -= Math.max(1, length);
    if (budget < 0) throw BROKEN;
    for (const e of extents) if (e.offset + e.length > b.length) throw PICTURE_SHORT;
    let found;
    if (extents.length === 1) {
      found = parse(b, extents[0].offset, extents[0].offset + length);
    } else {
      const joined = new Uint8Array(length);
      let at = 0;
      for (const e of extents) {
        joined.set(b.subarray(e.offset, e.offset + e.length), at);
        at += e.length;
      }
      found = parse(joined, 0, length);
    }
    done.set(key, found);
    return found;
  };

  /** Counts the frame sizes of coded AV1 data; one larger than `declared`
   * (the item's extent or the sample entry, when there is one) disagrees. */
  const coded = (found, declared) => {
    for (const s of found) {
      sizes.add(s);
      if (declared && (s.width > declared.width || s.height > declared.height)) sizes.disagree();
    }
  };

  let meta = null;
  let moov = null;
  for (const box of boxes(b, 0, total)) {
    if (box.type === 'meta') {
      if (meta) throw BROKEN;
      meta = box;
    } else if (box.type === 'moov') {
      if (moov) throw BROKEN;
      moov = box;
    }
  }
  if (!meta) throw BROKEN;
  readItems(b, total, meta, { sizes, read, coded });
  if (moov) readTracks(b, moov, { sizes, read, coded });
  return { largest, agree };
}

/** The image items of a meta box: every extent, every grid, every AV1 item's
 * coded data. */
function readItems(b, total, meta, { sizes, read, coded }) {
  const m = reader(b, meta.body, meta.end);
  m.version();
  const kids = children(b, m.at(), meta.end, ['pitm', 'iinf', 'iloc', 'iref', 'iprp', 'idat']);
  if (!kids.pitm || !kids.iinf || !kids.iloc || !kids.iprp) throw BROKEN;

  const p = reader(b, kids.pitm.body, kids.pitm.end);
  const primary = p.version() === 0 ? p.u16() : p.u32();

  // Item types, by item id.
  const types = new Map();
  const ii = reader(b, kids.iinf.body, kids.iinf.end);
  ii.skip(ii.version() === 0 ? 2 : 4);
  for (const infe of boxes(b, ii.at(), kids.iinf.end)) {
    if (infe.type !== 'infe') continue;
    const r = reader(b, infe.body, infe.end);
    const v = r.version();
    // Versions before 2 carry no item type: such an item is none a decoder shows.
    const id = v <= 2 ? r.u16() : r.u32();
    if (types.has(id)) throw BROKEN;
    if (v >= 2) r.u16(); // protection index
    types.set(id, v >= 2 ? r.fourcc() : '');
  }

  // Where each item's data lies.
  const places = readLocations(b, total, kids.iloc, kids.idat);

  // The properties, and which belong to each item.
  const { ipco } = children(b, kids.iprp.body, kids.iprp.end, ['ipco']);
  if (!ipco) throw BROKEN;
  const props = [...boxes(b, ipco.body, ipco.end)];
  const owned = new Map();
  // Associations may come in several boxes (of other versions or flags); an
  // item named twice is refused all the same.
  for (const ipma of boxes(b, kids.iprp.body, kids.iprp.end)) {
    if (ipma.type !== 'ipma') continue;
    const r = reader(b, ipma.body, ipma.end);
    const v = r.version();
    const wide = (r.flags & 1) === 1;
    for (let n = r.u32(); n > 0; n--) {
      const id = v < 1 ? r.u16() : r.u32();
      if (owned.has(id)) throw BROKEN;
      const list = [];
      for (let k = r.u8(); k > 0; k--) {
        const index = wide ? r.u16() & 0x7fff : r.u8() & 0x7f;
        if (index === 0) continue;
        if (index > props.length) throw BROKEN;
        list.push(props[index - 1]);
      }
      owned.set(id, list);
    }
  }

  // Every extent counts, whatever it belongs to.
  for (const box of props) if (box.type === 'ispe') sizes.add(extentSize(b, box));

  // Derived images and their inputs.
  const inputs = new Map();
  if (kids.iref) {
    const r = reader(b, kids.iref.body, kids.iref.end);
    const wide = r.version() !== 0;
    for (const ref of boxes(b, r.at(), kids.iref.end)) {
      if (ref.type !== 'dimg') continue;
      const q = reader(b, ref.body, ref.end);
      const from = wide ? q.u32() : q.u16();
      if (inputs.has(from)) throw BROKEN;
      const to = [];
      for (let n = q.u16(); n > 0; n--) to.push(wide ? q.u32() : q.u16());
      inputs.set(from, to);
    }
  }

  /** An item's one extent, { width, height }; an image item without one, or
   * with several, cannot be read. */
  const extentOf = (id) => {
    const found = (owned.get(id) || []).filter((box) => box.type === 'ispe');
    if (found.length !== 1) throw BROKEN;
    return extentSize(b, found[0]);
  };

  if (!types.has(primary)) throw BROKEN;
  extentOf(primary);
  for (const [id, type] of types) {
    if (type === 'av01') {
      const extent = extentOf(id);
      const place = places.get(id);
      if (!place) throw BROKEN;
      const found = read(place, av1Sizes);
      // Without a sequence header the data cannot be decoded nor measured.
      if (found.length === 0) throw BROKEN;
      coded(found, extent);
      for (const box of owned.get(id)) if (box.type === 'av1C') coded(read(av1ConfigUnits(box), av1Sizes), extent);
    } else if (type === 'grid') {
      const place = places.get(id);
      if (!place) throw BROKEN;
      readGrid(read(place, gridDescription), { extent: extentOf(id), tiles: inputs.get(id) || [], types, extentOf, sizes });
    } else if (type === 'iovl') {
      // An overlay is drawn on a canvas whose size lies in its data, like a
      // grid's; no picture encoder makes one, so it is not read but refused.
      throw BROKEN;
    }
  }
}

/** An image spatial extent's { width, height }; none of 0. */
function extentSize(b, box) {
  const r = reader(b, box.body, box.end);
  r.version();
  const width = r.u32();
  const height = r.u32();
  if (width === 0 || height === 0) throw BROKEN;
  return { width, height };
}

/** Each item's data, by item id: a list of extents, each { offset, length }
 * in the file. Data in another file, or built from other items, cannot be
 * read. */
function readLocations(b, total, iloc, idat) {
  const r = reader(b, iloc.body, iloc.end);
  const v = r.version();
  if (v > 2) throw BROKEN;
  const sizes = r.u8();
  const more = r.u8();
  const offsetSize = sizes >> 4;
  const lengthSize = sizes & 0x0f;
  const baseSize = more >> 4;
  const indexSize = v > 0 ? more & 0x0f : 0;
  const places = new Map();
  const ids = new Set();
  // Extents without bytes of their own could otherwise be counted by the billion.
  let extentsLeft = iloc.end - iloc.body;
  for (let n = v < 2 ? r.u16() : r.u32(); n > 0; n--) {
    const id = v < 2 ? r.u16() : r.u32();
    if (ids.has(id)) throw BROKEN;
    ids.add(id);
    const method = v > 0 ? r.u16() & 0x0f : IN_FILE;
    const otherFile = r.u16() !== 0;
    const base = r.uint(baseSize);
    const extents = [];
    for (let k = r.u16(); k > 0; k--) {
      if (--extentsLeft < 0) throw BROKEN;
      r.uint(indexSize);
      extents.push({ offset: r.uint(offsetSize), length: r.uint(lengthSize) });
    }
    // Left out, the item has no data this reader can find; found only if read.
    if (otherFile || extents.length === 0 || (method !== IN_FILE && method !== IN_IDAT)) continue;
    if (method === IN_IDAT && !idat) continue;
    const start = method === IN_FILE ? base : idat.body + base;
    const end = method === IN_FILE ? total : idat.end;
    places.set(id, extents.map((e) => {
      const offset = start + e.offset;
      // A length of 0 runs to the end of the file, or of the item data box.
      const length = e.length === 0 ? end - offset : e.length;
      if (offset > end || length < 0 || offset + length > end) throw BROKEN;
      return { offset, length };
    }));
  }
  return places;
}

/** A grid item: its description, its own extent and its tiles. The grid is
 * put together at its description's size from tiles that are all decoded
 * and held at once. */
function readGrid({ rows, columns, width, height }, { extent, tiles, types, extentOf, sizes }) {
  sizes.add({ width, height });
  if (width !== extent.width || height !== extent.height) sizes.disagree();
  if (tiles.length !== rows * columns) {
    sizes.disagree();
    return;
  }
  let tile = null;
  for (const t of tiles) {
    // A tile is a coded picture; its own data is read as every AV1 item's is.
    if (types.get(t) !== 'av01') throw BROKEN;
    const e = extentOf(t);
    if (tile && (e.width !== tile.width || e.height !== tile.height)) sizes.disagree();
    if (!tile || e.width * e.height > tile.width * tile.height) tile = e;
  }
  sizes.add({ width: columns * tile.width, height: rows * tile.height });
  // The tiles must cover the grid, and no row or column of them may lie wholly outside it.
  if (columns * tile.width < width || rows * tile.height < height ||
      (columns - 1) * tile.width >= width || (rows - 1) * tile.height >= height) sizes.disagree();
}

/** The tracks of a movie box: for each one with AV1 sample entries, its
 * header's size, its entries' sizes and every sample's coded data. */
function readTracks(b, moov, { sizes, read, coded }) {
  for (const trak of boxes(b, moov.body, moov.end)) {
    if (trak.type !== 'trak') continue;
    const t = children(b, trak.body, trak.end, ['tkhd', 'mdia']);
    const mdia = t.mdia && children(b, t.mdia.body, t.mdia.end, ['minf']);
    const minf = mdia && mdia.minf && children(b, mdia.minf.body, mdia.minf.end, ['stbl']);
    const stbl = minf && minf.stbl && children(b, minf.stbl.body, minf.stbl.end, ['stsd', 'stsz', 'stsc', 'stco', 'co64']);
    if (!stbl || !stbl.stsd) throw BROKEN;

    // The sample entries; only AV1 ones are decoded as AVIF.
    const s = reader(b, stbl.stsd.body, stbl.stsd.end);
    s.version();
    s.u32(); // entry count
    const entries = [];
    for (const entry of boxes(b, s.at(), stbl.stsd.end)) {
      if (entry.type !== 'av01') {
        entries.push(null);
        continue;
      }
      // Reserved, data reference index, pre-defined and reserved, then width and height.
      const r = reader(b, entry.body, entry.end);
      r.skip(24);
      const size = { width: r.u16(), height: r.u16() };
      if (size.width === 0 || size.height === 0) throw BROKEN;
      sizes.add(size);
      // The rest of a visual sample entry, then its boxes.
      r.skip(50);
      const config = children(b, r.at(), entry.end, ['av1C']).av1C;
      if (config) coded(read(av1ConfigUnits(config), av1Sizes), size);
      entries.push(size);
    }
    if (!entries.some(Boolean)) continue;

    if (!t.tkhd) throw BROKEN;
    const h = reader(b, t.tkhd.body, t.tkhd.end);
    // Times, track id and duration; reserved, layer, group, volume; the matrix.
    h.skip(h.version() === 1 ? 32 : 20);
    h.skip(52);
    const size = { width: Math.ceil(h.u32() / 65536), height: Math.ceil(h.u32() / 65536) };
    if (size.width === 0 || size.height === 0) throw BROKEN;
    sizes.add(size);

    for (const sample of samples(b, stbl)) {
      const entry = entries[sample.entry - 1];
      if (entry === undefined) throw BROKEN;
      // A track with AV1 entries is decoded as AV1 whole, whatever entry a sample names.
      coded(read([sample], av1Sizes), entry);
    }
  }
}

/** Every sample of a sample table: { offset, length, entry }, entry being
 * its sample entry's number. */
function* samples(b, stbl) {
  // Chunk offsets in 32 or in 64 bits, not both.
  if (!stbl.stsz || !stbl.stsc || !stbl.stco === !stbl.co64) throw BROKEN;
  const z = reader(b, stbl.stsz.body, stbl.stsz.end);
  z.version();
  const uniform = z.u32();
  const count = z.u32();
  const c = reader(b, stbl.stsc.body, stbl.stsc.end);
  c.version();
  const runs = [];
  for (let n = c.u32(); n > 0; n--) runs.push({ first: c.u32(), perChunk: c.u32(), entry: c.u32() });
  const chunkBox = stbl.stco || stbl.co64;
  const o = reader(b, chunkBox.body, chunkBox.end);
  o.version();
  const chunks = o.u32();
  // Each run starts at a later chunk than the one before, the first at chunk 1.
  if (runs.length === 0 || runs[0].first !== 1) throw BROKEN;
  for (let k = 1; k < runs.length; k++) if (runs[k].first <= runs[k - 1].first) throw BROKEN;
  let sample = 0;
  let run = 0;
  for (let chunk = 1; chunk <= chunks; chunk++) {
    let offset = stbl.stco ? o.u32() : o.uint(8);
    while (run + 1 < runs.length && runs[run + 1].first <= chunk) run++;
    for (let k = 0; k < runs[run].perChunk; k++) {
      if (sample === count) throw BROKEN;
      const length = uniform || z.u32();
      yield { offset, length, entry: runs[run].entry };
      offset += length;
      sample++;
    }
  }
  if (sample !== count) throw BROKEN;
}

/** The size an AVIF may be decoded to, { type: 'avif', width, height }, the
 * largest of all it says; null when its sizes cannot all be read or disagree
 * with one another (and none is too large to draw); PICTURE_SHORT when its
 * boxes or data run on past the bytes given. `total` is the file's length. */
export function avifSize(b, total) {
  try {
    const { largest, agree } = avifFacts(b, total);
    if (!largest || (!agree && largest.width * largest.height <= PACK_PICTURE_PIXELS)) return null;
    return { type: 'avif', width: largest.width, height: largest.height };
  } catch (e) {
    if (e === PICTURE_SHORT) return b.length < total ? PICTURE_SHORT : null;
    if (e === BROKEN) return null;
    throw e;
  }
}
