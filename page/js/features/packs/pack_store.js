// Installed theme packs: their records in IndexedDB (pictures kept as Blobs),
// the table customThemes that drawing and the library read, installation from
// a text, a URL (the host's saved store download) and a dropped file, the
// read-back of every stored pack at start, the window's drop target and the
// host's download callbacks. Every pack passes validateThemePack before it is
// stored or registered; a pack's name reaches the document only as text.

import { PACK_LIMIT, PACK_PREFIX, own, packError, validateThemePack } from '../../rules/pack_format.js';
import { packTextParser, packTextScanner } from '../../rules/pack_text.js';
import { checkPackPictures } from '../../rules/picture_size.js';
import { base64Bytes } from '../../rules/base64.js';
import { appliedPackId, clearThemePackVisuals, drawnPack, keepDrawing } from './pack_draw.js';
import { S, commit } from '../../state/settings.js';
import { EVENTS, emit } from '../../rules/bus.js';
import { T, uiLang } from '../../state/texts.js';
import { addApplier } from '../../state/appliers.js';
import { showNote } from '../../display/note.js';
import { setTextWithDetail } from '../../rules/dom.js';
import { AnswerTooLarge, dropBody, readCapped } from '../../rules/capped_body.js';
import { hostPost } from '../../rules/host.js';

/** The database of installed packs, and its one object store (key path "id"). */
export const PACK_DB = 'slatedeck-theme-packs-v1';
export const PACK_STORE = 'packs';
/** Pictures shown only as sprites keep at most this many pixels per CSS pixel
 * of their largest shown size. */
export const SPRITE_PIXELS_PER_CSS_PX = 4;
/** The longest text installed, in UTF-16 code units (16 MiB). */
export const PACK_TEXT_LIMIT = 16777216;

/** Installed packs by id (no prototype, so no id can reach one): the validated
 * pack with its Blob pictures as blob: URLs. The entry owns its URLs: they are
 * given back when the entry is replaced or removed, or, while the pack is still
 * drawn from them, once the drawing is cleared (see retireThemePack). */
export const customThemes = Object.create(null);
/** Stored packs that are not registered because a picture is too large to
 * draw (or has no readable size), by id: { id, name, reason }. They stay
 * stored and are never decoded; the library lists them with the reason, so
 * that the user can remove them. */
export const refusedThemePacks = Object.create(null);

/** Registered packs taken out of customThemes while they were drawn: their
 * URLs are given back when the drawing lets go of them. */
const retiredPacks = new Set();

const PACK_FILE = /\.sdpack$/i;
const STORAGE_FAILED = 'theme storage failed';


/** The message of an error, for the status lines. */
export function errorText(e) {
  return e && typeof e.message === 'string' && e.message ? e.message : String(e);
}

/** A promise of an open connection to the pack database; the store is made on
 * the first open. */
export function themePackDb() {
  return new Promise((resolve, reject) => {
    let req;
    try {
      if (typeof indexedDB === 'undefined' || !indexedDB) packError('local theme storage is unavailable');
      req = indexedDB.open(PACK_DB, 1);
    } catch (e) {
      reject(e);
      return;
    }
    req.onupgradeneeded = () => {
      const db = req.result;
      if (!db.objectStoreNames.contains(PACK_STORE)) db.createObjectStore(PACK_STORE, { keyPath: 'id' });
    };
    req.onsuccess = () => {
      const db = req.result;
      // Another page of the same origin that upgrades or deletes the database
      // must not wait on a connection this page keeps only for one request.
      db.onversionchange = () => db.close();
      resolve(db);
    };
    req.onerror = () => reject(req.error || new Error(STORAGE_FAILED));
  });
}

/** Runs one request in a transaction of its own and closes the connection
 * when it ends, either way. Resolves with the request's result once the
 * transaction has completed. */
async function packTransaction(mode, makeRequest) {
  const db = await themePackDb();
  try {
    return await new Promise((resolve, reject) => {
      let req;
      let tx;
      try {
        tx = db.transaction(PACK_STORE, mode);
        req = makeRequest(tx.objectStore(PACK_STORE));
      } catch (e) {
        reject(e);
        return;
      }
      tx.oncomplete = () => resolve(req.result);
      const fail = () => reject(tx.error || req.error || new Error(STORAGE_FAILED));
      tx.onerror = fail;
      tx.onabort = fail;
    });
  } finally {
    db.close();
  }
}

/** Stores a pack record (a re-install replaces the record of its id). */
export function themePackStore(pack) {
  return packTransaction('readwrite', (store) => store.put(pack)).then(() => undefined);
}

/** Deletes the record of an id. */
export function themePackDelete(id) {
  return packTransaction('readwrite', (store) => store.delete(id)).then(() => undefined);
}

/** Every stored record, in ascending id order. */
export function themePackAll() {
  return packTransaction('readonly', (store) => store.getAll()).then((all) => all || []);
}

function canMakeBlobs() {
  return typeof Blob === 'function' && typeof URL !== 'undefined' && typeof URL.createObjectURL === 'function';
}

/** A shallow copy whose data URL pictures are Blobs of their decoded bodies
 * (the pack itself where the page has no Blobs or object URLs). A picture
 * with the bytes of a registered one is that picture's Blob: a new Blob would
 * hold a copy of the bytes in the web view's blob storage until the page's
 * garbage is collected, which the size of a Blob does not hasten, so that a
 * large pack installed again and again would pile up its pictures there. */
export async function packImagesAsBlobs(pack) {
  if (!canMakeBlobs()) return pack;
  const assets = {};
  for (const [name, pic] of Object.entries(pack.assets)) {
    if (typeof pic !== 'string') {
      assets[name] = pic;
      continue;
    }
    const comma = pic.indexOf(',');
    const type = pic.slice(5, pic.indexOf(';')).toLowerCase();
    const bytes = base64Bytes(pic.slice(comma + 1));
    // Summed only when a registered picture may have the same bytes.
    const digest = mayShareUrl(bytes.length, type) ? await bytesDigest(bytes) : '';
    const same = digest ? await registeredPicture(bytes.length, type, digest) : null;
    const blob = same || new Blob([bytes], { type });
    if (digest && !same) knownSums.set(blob, digest);
    assets[name] = blob;
  }
  return { ...pack, assets };
}

/** The blob: URLs registered packs show their Blob pictures through, by URL:
 * the Blob and how many pictures of registered packs use the URL. Pictures
 * with the same bytes share one URL, so that a pack installed again is drawn
 * from the addresses it was drawn from before. The web view keeps a share of
 * every picture address it has drawn once that address is given back (about
 * one and a half times the file's size, for as long as the page runs), so a
 * new address for the same picture on every install would grow the web
 * process without end. */
const pictureUrls = new Map();

/** Sums of pictures made into Blobs from bytes at hand, so that they need
 * not be read back. */
const knownSums = new WeakMap();

/** The SHA-256 of bytes in hex; "" where the page cannot compute it (the
 * picture then shares no URL). */
async function bytesDigest(bytes) {
  try {
    const sum = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
    return Array.from(sum, (b) => b.toString(16).padStart(2, '0')).join('');
  } catch (e) {
    return '';
  }
}

/** The SHA-256 of a Blob's bytes in hex, "" where it cannot be read or summed. */
async function pictureDigest(blob) {
  if (knownSums.has(blob)) return knownSums.get(blob);
  try {
    return await bytesDigest(await blob.arrayBuffer());
  } catch (e) {
    return '';
  }
}

/** Whether a registered picture has this size and type. */
function mayShareUrl(size, type) {
  for (const entry of pictureUrls.values()) {
    if (entry.blob.size === size && entry.blob.type === type) return true;
  }
  return false;
}

/** The Blob of a registered picture of this size, type and sum, or null. */
async function registeredPicture(size, type, digest) {
  for (const entry of [...pictureUrls.values()]) {
    if (entry.blob.size !== size || entry.blob.type !== type) continue;
    if (!entry.digest) entry.digest = pictureDigest(entry.blob);
    if (await entry.digest === digest) return entry.blob;
  }
  return null;
}

/** A blob: URL for a picture Blob: the URL of a registered picture with the
 * same bytes when there is one, else a new one. Only pictures of the same
 * size and type are read and summed, each at most once. The caller owns one
 * use of the URL and gives it back with releasePictureUrl. */
async function pictureUrl(blob) {
  let digest = null;
  for (const [url, entry] of pictureUrls) {
    if (entry.blob !== blob) {
      if (entry.blob.size !== blob.size || entry.blob.type !== blob.type) continue;
      if (digest === null) digest = await pictureDigest(blob);
      if (!entry.digest) entry.digest = pictureDigest(entry.blob);
      if (!digest || digest !== await entry.digest) continue;
    }
    // A URL given back while the sums were made is not taken up again.
    if (pictureUrls.get(url) !== entry) continue;
    entry.users++;
    return url;
  }
  const url = URL.createObjectURL(blob);
  pictureUrls.set(url, { blob, users: 1, digest: digest ? Promise.resolve(digest) : null });
  return url;
}

/** Gives back one use of a picture URL; the URL itself goes with its last use. */
function releasePictureUrl(url) {
  const entry = pictureUrls.get(url);
  if (entry && --entry.users > 0) return;
  pictureUrls.delete(url);
  URL.revokeObjectURL(url);
}

/** A shallow copy whose Blob pictures are blob: URLs (shared with registered
 * pictures of the same bytes). */
export async function packImageUrls(pack) {
  const assets = {};
  for (const [name, pic] of Object.entries(pack.assets)) {
    assets[name] = typeof Blob === 'function' && pic instanceof Blob ? await pictureUrl(pic) : pic;
  }
  return { ...pack, assets };
}

/** PNG of a bitmap, drawn on a canvas of its size. */
function bitmapPng(bitmap, width, height) {
  if (typeof OffscreenCanvas === 'function') {
    const canvas = new OffscreenCanvas(width, height);
    canvas.getContext('2d').drawImage(bitmap, 0, 0, width, height);
    return canvas.convertToBlob({ type: 'image/png' });
  }
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  canvas.getContext('2d').drawImage(bitmap, 0, 0, width, height);
  return new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
}

/** The names of the pictures that something other than a sprite shows. */
function picturesShownElsewhere(pack) {
  const names = new Set();
  for (const layer of pack.layers) {
    names.add(layer.src);
    if (own(layer, 'portraitSrc')) names.add(layer.portraitSrc);
  }
  for (const decal of pack.decals || []) names.add(decal.src);
  const scare = pack.scare;
  if (scare) {
    names.add(scare.src);
    if (own(scare, 'alternateSrc')) names.add(scare.alternateSrc);
    for (const n of scare.motionSrcs || []) names.add(n);
    for (const n of scare.alternateMotionSrcs || []) names.add(n);
  }
  return names;
}

/** Shrinks Blob pictures that only sprites show to at most
 * SPRITE_PIXELS_PER_CSS_PX pixels per CSS pixel of their largest shown size;
 * a picture that fails stays as it was. Resolves with the same pack. */
export async function packCapSprites(pack) {
  if (typeof createImageBitmap !== 'function' || typeof Blob !== 'function') return pack;
  if (!Array.isArray(pack.sprites) || pack.sprites.length === 0) return pack;
  const elsewhere = picturesShownElsewhere(pack);
  const largest = new Map();
  for (const sprite of pack.sprites) {
    if (!own(sprite, 'src') || elsewhere.has(sprite.src)) continue;
    const width = sprite.size[1];
    const shown = Math.max(width, width * (own(sprite, 'ratio') ? sprite.ratio : 1.4));
    largest.set(sprite.src, Math.max(largest.get(sprite.src) || 0, shown));
  }
  await Promise.all([...largest].map(async ([name, shown]) => {
    const pic = pack.assets[name];
    if (!(pic instanceof Blob)) return;
    try {
      const limit = Math.ceil(shown * SPRITE_PIXELS_PER_CSS_PX);
      const full = await createImageBitmap(pic);
      const { width, height } = full;
      full.close();
      const k = limit / Math.max(width, height);
      if (k > 0.8) return;
      const w = Math.max(1, Math.round(width * k));
      const h = Math.max(1, Math.round(height * k));
      const small = await createImageBitmap(pic, { resizeWidth: w, resizeHeight: h, resizeQuality: 'high' });
      const png = await bitmapPng(small, w, h);
      small.close();
      if (png && png.size > 0) pack.assets[name] = png;
    } catch (e) {
      /* this picture stays as it came */
    }
  }));
  return pack;
}

/** Gives back the blob: URLs a registered pack's pictures were made into. */
function revokePackUrls(pack) {
  for (const pic of Object.values(pack.assets)) {
    if (typeof pic === 'string' && pic.startsWith('blob:')) releasePictureUrl(pic);
  }
}

/** A registered pack that left customThemes (replaced by a newer record of its
 * id, or removed): its URLs are given back now, or, when it is the pack drawn
 * now, once the drawing is cleared, so that nothing on the screen loses its
 * picture. Every URL held would otherwise keep its picture's bytes in the web
 * and network processes for as long as the page runs. */
function retireThemePack(pack) {
  if (pack === drawnPack) retiredPacks.add(pack);
  else revokePackUrls(pack);
}

/** Gives back the URLs of retired packs that are no longer drawn; the drawing
 * calls it when it has taken a pack off the page. */
export function releaseRetiredPacks() {
  for (const pack of retiredPacks) {
    if (pack === drawnPack) continue;
    retiredPacks.delete(pack);
    revokePackUrls(pack);
  }
}

/** While the start's read-back of stored packs runs: the ids installed or
 * removed since it began. The records it read of them are older than what
 * the page holds now, so it leaves them alone. null when no read-back runs. */
let settledDuringRestore = null;

/** Takes a pack out of customThemes (its option stays for the caller). */
export function forgetThemePack(id) {
  if (settledDuringRestore) settledDuringRestore.add(id);
  const old = customThemes[id];
  delete customThemes[id];
  if (old) retireThemePack(old);
}

/** Enters a pack in customThemes and gives it its option in the theme select
 * (its name set as text, never as markup). */
export function registerThemePack(pack) {
  if (settledDuringRestore) settledDuringRestore.add(pack.id);
  enterThemePack(pack);
}

function enterThemePack(pack) {
  const old = customThemes[pack.id];
  customThemes[pack.id] = pack;
  delete refusedThemePacks[pack.id];
  if (old && old !== pack) retireThemePack(old);
  const select = document.getElementById('oTheme');
  if (!select) return;
  const value = PACK_PREFIX + pack.id;
  let option = [...select.options].find((o) => o.value === value);
  if (!option) {
    option = document.createElement('option');
    option.value = value;
    option.dataset.pack = '1';
    select.appendChild(option);
  }
  option.textContent = pack.name;
}

/** Stores a validated pack: its pictures as Blobs (sprite pictures capped), or,
 * when that fails, as the text it came in. Resolves with the stored form. */
async function storeValidated(pack) {
  try {
    const stored = await packImagesAsBlobs(pack);
    await packCapSprites(stored);
    // What is written must pass again when it is read back at the next start
    // (a Blob counts whole groups of four characters toward the total).
    validateThemePack(stored);
    await themePackStore(stored);
    return stored;
  } catch (e) {
    await themePackStore(pack);
    return pack;
  }
}

// Reading a pack's text runs in slices of at most SLICE_MS, so that the clock,
// its flips and the user's input go on between them however large or hostile
// the text is. A slice also ends after SLICE_STEPS steps of SLICE_CHARS
// characters, for when the page's time stands still (a paused test clock).
const SLICE_MS = 4;
const SLICE_CHARS = 32768;
const SLICE_STEPS = 48;

/** Resolves in a task of its own, after what the page has waiting (timers,
 * input, a frame). A message, not a timer: timers may be held back. */
function nextTask() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(0);
  });
}

/** Runs step(SLICE_CHARS) until it returns true, in slices. */
async function inSlices(step) {
  for (;;) {
    const started = performance.now();
    for (let k = 0; k < SLICE_STEPS; k++) {
      if (step(SLICE_CHARS)) return;
      if (performance.now() - started >= SLICE_MS) break;
    }
    await nextTask();
  }
}

/** The value of a pack's JSON text, read in slices: first the structure check
 * (nesting and number of values, "invalid pack structure"), then the parse
 * ("invalid JSON"). */
export async function readPackText(text) {
  const scanner = packTextScanner(text);
  await inSlices((n) => scanner.step(n));
  const parser = packTextParser(text);
  await inSlices((n) => parser.step(n));
  return parser.value;
}

/** Installs one pack from its JSON text; resolves with the registered pack.
 * A quiet install (library sync) leaves the current theme alone; any other
 * makes the pack the current theme. Nothing is stored or registered unless
 * the text is a valid pack (of expectedId, when given) and was stored. */
export async function installThemePackText(text, expectedId, quiet) {
  if (typeof text !== 'string' || text.length > PACK_TEXT_LIMIT) packError('the file is too large');
  const raw = await readPackText(text);
  const pack = validateThemePack(raw);
  if (expectedId && pack.id !== expectedId) packError('the downloaded theme did not match the request');
  // Before anything decodes a picture (sprite capping does) or makes an address for one.
  await checkPackPictures(pack);

  const registered = await packImageUrls(await storeValidated(pack));
  registerThemePack(registered);
  if (quiet) return registered;

  // The pack drawn now is cleared, so that applying the theme draws the new
  // version; a version that draws alike is kept as it is drawn.
  if (appliedPackId === pack.id && !keepDrawing(registered)) clearThemePackVisuals();
  if (Array.isArray(S.linkSkip) && S.linkSkip.includes(pack.id)) S.linkSkip = S.linkSkip.filter((id) => id !== pack.id);
  S.theme = PACK_PREFIX + pack.id;
  commit();
  themePackStatus(T('themePacks.installed') + ': ' + pack.name, false);
  emit(EVENTS.packsChanged);
  // A pending store review request ends on the status shown above: the library watches it.
  return registered;
}

/** The text of a pack download's answer. An answer that is not ok fails
 * with its status. The body is read no further than the longest pack text
 * installed (counted in bytes, never fewer than its UTF-16 units), so that an
 * answer of any length is never held whole; a longer one fails as a text over
 * the limit does. */
export async function readPackAnswer(res) {
  if (!res.ok) {
    dropBody(res);
    packError('download failed (' + res.status + ')');
  }
  try {
    return await readCapped(res, PACK_TEXT_LIMIT);
  } catch (e) {
    if (e instanceof AnswerTooLarge) packError('the file is too large');
    throw e;
  }
}

/** Reads a ".sdpack" file of at most PACK_LIMIT bytes as text. */
export function readThemePackFile(file) {
  return new Promise((resolve, reject) => {
    if (!file || typeof file.name !== 'string' || !PACK_FILE.test(file.name)) {
      reject(new Error('choose one .sdpack file'));
      return;
    }
    if (!(file.size <= PACK_LIMIT)) {
      reject(new Error('the file is too large'));
      return;
    }
    if (typeof file.text === 'function') {
      file.text().then(resolve, reject);
      return;
    }
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error || new Error('the file could not be read'));
    reader.readAsText(file);
  });
}

// Dropped files are taken one after another, in the order they were dropped,
// so that the one dropped last ends as the current theme with its name on the
// status line, however long an earlier one takes. A failed one does not hold
// up the next.
let dropTurn = Promise.resolve();

function inDropOrder(work) {
  const turn = dropTurn.then(work);
  dropTurn = turn.then(() => undefined, () => undefined);
  return turn;
}

/** Installs a pack from a file, reporting in the theme row's status line.
 * Resolves with the registered pack, or null when it failed; never rejects. */
export function installThemePackFile(file) {
  return inDropOrder(() => installDropped(() => readThemePackFile(file)));
}

/** Installs a dropped pack whose text `read` gives, reporting as a drop does. */
async function installDropped(read) {
  themePackStatus('', false);
  try {
    const pack = await installThemePackText(await read(), '');
    emit(EVENTS.statsInstalled, pack, 'file');
    return pack;
  } catch (e) {
    dropRefused(errorText(e));
    return null;
  }
}

/** A refused drop: why, in the theme row's status line and, where the user is
 * looking, in the note over the window. */
function dropRefused(detail) {
  themePackStatus(T('themePacks.bad'), true, detail);
  packNote(detail);
}

/** Why a pack could not be taken, in a note over the window for a few
 * seconds (a newer one replaces it). */
function packNote(detail) {
  const note = document.getElementById('packNote');
  if (!note) return;
  setTextWithDetail(note, T('themePacks.bad'), detail);
  // A sheet open now made the rest of the page inert; the note must still be read out.
  note.inert = false;
  showNote(note);
}

/** The theme and the interface language the status line was written under:
 * what it says is about that theme, in that language. */
let statusSaid = null;

/** The theme row's pack status line: its text (with a detail from outside
 * after it, isolated), and "bad" for a failure. */
export function themePackStatus(message, bad, detail) {
  const el = document.getElementById('themePackStatus');
  if (!el) return;
  setTextWithDetail(el, message, detail);
  el.classList.toggle('bad', !!bad);
  statusSaid = message || detail ? { theme: S.theme, lang: uiLang() } : null;
}

// Once another theme is chosen or the language changes, the line would speak
// of a theme no longer shown, or in the wrong language: it goes.
addApplier('panelRows', () => {
  if (statusSaid && (statusSaid.theme !== S.theme || statusSaid.lang !== uiLang())) themePackStatus('', false);
});

let restoring = null;

/** Reads every stored pack back once at start and registers those that still
 * validate; a record that does not is skipped with a warning and stays
 * stored. Then the settings are applied again, which draws the current pack.
 * An install or a removal that lands meanwhile stands: the read-back skips
 * its id rather than making the user's drop wait behind every stored pack. */
export function restoreThemePacks() {
  if (!restoring) restoring = restoreOnce();
  return restoring;
}

async function restoreOnce() {
  const settled = settledDuringRestore = new Set();
  let read;
  try {
    read = await restoreRecords(settled);
  } finally {
    settledDuringRestore = null;
  }
  if (read) {
    noteRefusedTheme();
    emit(EVENTS.settingsReapply);
    emit(EVENTS.packsChanged);
  }
  emit(EVENTS.packsRestored);
}

/** Registers the stored records that still validate, skipping the ids in
 * `settled` (which grows while the pictures are checked). Resolves with
 * false when the storage could not be read. */
async function restoreRecords(settled) {
  let records;
  try {
    records = await themePackAll();
  } catch (e) {
    console.warn('slatedeck: theme storage unavailable', e);
    return false;
  }
  for (const record of records) {
    let pack;
    try {
      pack = validateThemePack(record);
    } catch (e) {
      console.warn('slatedeck: rejected saved theme', e);
      continue;
    }
    if (settled.has(pack.id)) continue;
    try {
      // A pack stored before pictures were measured may hold one too large to
      // draw: it gets no addresses, so nothing ever decodes it.
      await checkPackPictures(pack);
    } catch (e) {
      if (settled.has(pack.id)) continue;
      console.warn('slatedeck: rejected saved theme', e);
      refusedThemePacks[pack.id] = { id: pack.id, name: pack.name, reason: errorText(e) };
      continue;
    }
    const registered = await packImageUrls(pack);
    if (settled.has(pack.id)) revokePackUrls(registered);
    else enterThemePack(registered);
  }
  return true;
}

/** When the current theme is a stored pack the read-back refused, the note
 * over the window says why: the library's card is the only other place that
 * does, and the clock shows its plain look without a word. */
function noteRefusedTheme() {
  const theme = String(S.theme);
  if (!theme.startsWith(PACK_PREFIX)) return;
  const refused = refusedThemePacks[theme.slice(PACK_PREFIX.length)];
  if (refused) packNote(refused.reason);
}

/** The files of a drag, as far as the browser lets the page see them. */
function dragFiles(e) {
  const dt = e.dataTransfer;
  return dt && dt.files ? [...dt.files] : [];
}

/** Whether a drag carries a pack: any of its files named ".sdpack". While
 * the pointer is still moving, WebKit and Chromium list no files at all (the
 * names are kept from the page until the drop); a drag of files whose names
 * are hidden so counts as one that may carry a pack, or the drop would be
 * refused before the page could look at the names. */
export function draggedThemePack(e) {
  const files = dragFiles(e);
  if (files.length) return files.some((f) => PACK_FILE.test(f.name));
  const types = e.dataTransfer && e.dataTransfer.types ? [...e.dataTransfer.types] : [];
  return types.includes('Files');
}

function onDragOver(e) {
  // A drag a target inside the page has taken (a phrase row moved in the list
  // editor) keeps the drop effect that target set.
  if (e.defaultPrevented) return;
  e.preventDefault();
  const pack = draggedThemePack(e);
  document.body.classList.toggle('theme-drop', pack);
  if (e.dataTransfer) e.dataTransfer.dropEffect = pack ? 'copy' : 'none';
}

function onDragLeave(e) {
  // Only when the pointer leaves the window, not when it moves between elements.
  if (!e.relatedTarget) document.body.classList.remove('theme-drop');
}

function onDrop(e) {
  e.preventDefault();
  document.body.classList.remove('theme-drop');
  const packs = dragFiles(e).filter((f) => PACK_FILE.test(f.name));
  if (packs.length === 1) installThemePackFile(packs[0]);
  else if (packs.length > 1) tockWheelDroppedPackFailed('choose one .sdpack file');
}

/** Tells the host that the page has dealt with its drop number n: the pack
 * is stored, or the reason it was refused is shown. Not before: the host keeps
 * the drop until then and hands it again to a page that reloads (its web
 * process ended) in between, and a pack is only safe once it is stored. */
function dropDealtWith(n) {
  if (n !== undefined) hostPost({ type: 'pack-received', n: Number(n) });
}

/** A pack file dropped from another program, read by the host: the web view
 * hands the page no files of such a drop, only their addresses. It takes the
 * road of a file dropped on the page, checks and status line included; n is
 * the host's number for the drop. The text is not made into a File to be read
 * back: its bytes would wait in the web view's blob storage until the page's
 * garbage is collected. */
export function tockWheelDroppedPack(name, text, n) {
  document.body.classList.remove('theme-drop');
  const installed = inDropOrder(() => installDropped(() => droppedText(name, text)));
  installed.then(() => dropDealtWith(n));
  return installed;
}

/** The text of a file dropped from another program, checked as a file
 * dropped on the page is: its name, and its size as the file it came in. */
function droppedText(name, text) {
  if (typeof name !== 'string' || !PACK_FILE.test(name)) packError('choose one .sdpack file');
  if (typeof text !== 'string' || utf8Over(text, PACK_LIMIT)) packError('the file is too large');
  return text;
}

/** Whether a text takes more than `limit` bytes as UTF-8. */
function utf8Over(text, limit) {
  // Each UTF-16 unit takes one to three bytes; a pair of surrogates, four.
  if (text.length > limit) return true;
  if (text.length * 3 <= limit) return false;
  let bytes = 0;
  for (let i = 0; i < text.length && bytes <= limit; i++) {
    const c = text.charCodeAt(i);
    if (c < 0x80) bytes += 1;
    else if (c < 0x800) bytes += 2;
    else if (c >= 0xd800 && c < 0xdc00 && i + 1 < text.length && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
      bytes += 4;
      i++;
    } else bytes += 3;
  }
  return bytes > limit;
}

/** A drop from another program that the host could not take: several pack
 * files, or one it could not read; n is the host's number for the drop. */
export function tockWheelDroppedPackFailed(message, n) {
  document.body.classList.remove('theme-drop');
  const shown = inDropOrder(() => dropRefused(message));
  shown.then(() => dropDealtWith(n));
  return shown;
}

/** The host's word on a drag from another program: "over" while it carries a
 * pack file over the window, "left" when it has gone. */
export function tockWheelPackDrag(state) {
  document.body.classList.toggle('theme-drop', state === 'over');
}

/** The window as drop target for pack files. */
export function initThemeDrop() {
  window.addEventListener('dragenter', onDragOver);
  window.addEventListener('dragover', onDragOver);
  window.addEventListener('dragleave', onDragLeave);
  window.addEventListener('drop', onDrop);
}
