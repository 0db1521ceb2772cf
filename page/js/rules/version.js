// The program's version, shown in the settings panel's About row. It follows
// the project version in CMakeLists.txt (a unit test holds the two together).
// Also what the update check needs to read a version file: version texts,
// their order, and which download pages may be opened. No DOM here.

export const APP_VERSION = '1.0.1';

/** One to four dot-separated parts of 1 to 6 decimal digits. */
const VERSION_TEXT = /^\d{1,6}(\.\d{1,6}){0,3}$/;
/** A download page address is never longer than this. */
const URL_MAX = 2048;

/** The trimmed version text, or "" when v is no version text. */
export function versionText(v) {
  if (typeof v !== 'string') return '';
  const t = v.trim();
  return VERSION_TEXT.test(t) ? t : '';
}

/** True when both are version texts and a is the greater; parts compare as
 * numbers over four places, a missing part counting as 0. */
export function versionNewer(a, b) {
  const x = versionText(a);
  const y = versionText(b);
  if (!x || !y) return false;
  const px = x.split('.').map(Number);
  const py = y.split('.').map(Number);
  for (let i = 0; i < 4; i++) {
    const d = (px[i] || 0) - (py[i] || 0);
    if (d !== 0) return d > 0;
  }
  return false;
}

/** The maker's web domain from the site's address: its host without a
 * leading "www." label. */
export function webDomain(site) {
  try {
    return new URL(site).hostname.replace(/^www\./, '');
  } catch (e) {
    return '';
  }
}

/** A download page the page may open: https on the maker's web domain (or
 * "www." + it), no port, no user name or password, at most 2048 characters.
 * The host's link opener allows the same and nothing else. */
export function updUrlOk(u, domain) {
  if (typeof u !== 'string' || u.length < 1 || u.length > URL_MAX || !domain) return false;
  let p;
  try { p = new URL(u); } catch (e) { return false; }
  if (p.protocol !== 'https:' || p.port !== '' || p.username !== '' || p.password !== '') return false;
  return p.hostname === domain || p.hostname === 'www.' + domain;
}

/** The member of a version file for one host kind, read into plain texts:
 * null when the file has no such member or its version is no version text.
 * The url is kept as given (trimmed); whether it may be opened is decided
 * when it is shown. */
export function versionEntry(file, kind) {
  if (file === null || typeof file !== 'object' || Array.isArray(file)) return null;
  if (!Object.prototype.hasOwnProperty.call(file, kind)) return null;
  const m = file[kind];
  if (m === null || typeof m !== 'object' || Array.isArray(m)) return null;
  const version = versionText(m.version);
  if (!version) return null;
  const text = (v) => (typeof v === 'string' ? v.trim() : '');
  return { version, url: text(m.url), file: text(m.file), sha256: text(m.sha256) };
}
