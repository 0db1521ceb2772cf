// The store catalogue the page carries: one row per store theme, with its
// preview picture among the embedded assets. Also the store theme id rule and
// the addresses used when no host downloads for the page. No DOM here.

import { SERVICES } from './services.js';

/** A store theme id: 1 to 64 characters, a lower-case letter or digit first,
 * then lower-case letters, digits and hyphens. Wider than a pack's own id:
 * an id that passes here but not the pack rule is asked for and then refused
 * when the pack is installed. */
export const STORE_ID = /^[a-z0-9][a-z0-9-]{0,63}$/;

/** One row: id, name (not translated), collection, tone, description,
 * preview (an embedded picture, 720 x 386 WebP), pack (its path on the store
 * site, used only without a host). */
function row(id, name, collection, tone, description) {
  const folder = collection.toLowerCase().replace(/[^a-z0-9]+/g, '-');
  return Object.freeze({ id, name, collection, tone, description, preview: `/store/assets/${id}.webp`,
    pack: `/themepack/packs/${folder}/${id}.sdpack` });
}

// The names are the packs' own names, so a card keeps its name once installed.
// harbour-night is also a sample pack of the repository (tests/fixtures).
const CATALOGUE = [
  row('harbour-night', 'Harbour at night', 'City Lights', 'calm', 'Lamps on the quay and a slow tide under a deep blue sky.'),
  row('neon-arcade', 'Neon arcade', 'City Lights', 'bright', 'Teal tubes humming over a violet street after closing time.'),
  row('desert-dawn', 'Desert dawn', 'Warm Seasons', 'warm', 'First light over red dunes, the sand still cool.'),
  row('autumn-grove', 'Autumn grove', 'Warm Seasons', 'warm', 'Amber leaves drifting down through an old beech wood.'),
  row('paper-lanterns', 'Paper lanterns', 'Festivals', 'festive', 'Red lanterns swaying over a night market.'),
  row('deep-sea', 'Deep sea', 'Deep Water', 'cool', 'Glowing drifters in the quiet far below the waves.'),
  row('snow-cabin', 'Snow cabin', 'Winter', 'cool', 'A warm window in a valley of fresh snow.'),
];

/** Rows a review build adds at start (window.TOCKWHEEL_PREVIEW_CATALOG), each
 * kept only when it is a plain row with a valid id not yet in the catalogue. */
function previewRows(extra, known) {
  if (!Array.isArray(extra)) return [];
  const out = [];
  for (const r of extra) {
    if (!r || typeof r !== 'object' || typeof r.id !== 'string' || !STORE_ID.test(r.id) || known.has(r.id)) continue;
    known.add(r.id);
    const text = (k) => (typeof r[k] === 'string' ? r[k] : '');
    out.push(Object.freeze({ id: r.id, name: text('name') || storeThemeName(r.id), collection: text('collection'),
      tone: text('tone'), description: text('description'), preview: text('preview'), pack: text('pack') }));
  }
  return out;
}

/** The catalogue, in display order. */
export const STORE_THEMES = Object.freeze(CATALOGUE.concat(previewRows(
  typeof window === 'undefined' ? undefined : window.TOCKWHEEL_PREVIEW_CATALOG,
  new Set(CATALOGUE.map((r) => r.id)))));

/** The catalogue row with that id, or null. */
export function catalogueRow(id) {
  return STORE_THEMES.find((r) => r.id === id) || null;
}

/** A name made from an id: the hyphen-separated words, each with a capital
 * initial, joined by single blanks ("deep-sea" gives "Deep Sea"). */
export function storeThemeName(id) {
  return String(id).split('-').filter(Boolean).map((w) => w.charAt(0).toUpperCase() + w.slice(1)).join(' ');
}

/** The store site that packs and previews come from when no host serves them. */
export function storeBase() {
  const b = typeof window !== 'undefined' ? window.TOCKWHEEL_STORE_BASE : undefined;
  return typeof b === 'string' && /^https:\/\/[^\s"'<>\\]+$/.test(b) ? b.replace(/\/+$/, '') : SERVICES.site;
}

/** The store's web page, opened in the browser from the library. */
export function storeSiteUrl() {
  return SERVICES.site + '/themes';
}
