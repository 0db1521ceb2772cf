// The interface languages: one row each, in the order of the language picker's
// markup, with the language's own name, the English words the settings search
// finds it by, its writing direction and whether its script has capitals. Every
// per-language table of the page (texts, board layouts, calendar names, phrases) is
// keyed by these codes.

/** Whether a text has letters with an upper and a lower case: the language's own name
 * tells whether its script has capitals (Latin, Greek, Cyrillic) or none (Arabic,
 * Hebrew, the Indic scripts, Chinese, Japanese, Korean). */
function hasCase(text) {
  return /[\p{Lu}\p{Ll}]/u.test(text);
}

export const LANGS = Object.freeze([
  { code: 'en', name: 'English', en: 'english' },
  { code: 'zh', name: '简体中文', en: 'chinese simplified mandarin' },
  { code: 'yue', name: '粵語', en: 'cantonese' },
  { code: 'zh-Hant', name: '繁體中文', en: 'chinese traditional taiwanese' },
  { code: 'ja', name: '日本語', en: 'japanese' },
  { code: 'ko', name: '한국어', en: 'korean' },
  { code: 'de', name: 'Deutsch', en: 'german' },
  { code: 'it', name: 'Italiano', en: 'italian' },
  { code: 'hu', name: 'Magyar', en: 'hungarian' },
  { code: 'vi', name: 'Tiếng Việt', en: 'vietnamese' },
  { code: 'id', name: 'Bahasa Indonesia', en: 'indonesian' },
  { code: 'sk', name: 'Slovenčina', en: 'slovak' },
  { code: 'sl', name: 'Slovenščina', en: 'slovenian' },
  { code: 'ga', name: 'Gaeilge', en: 'irish gaelic' },
  { code: 'hr', name: 'Hrvatski', en: 'croatian' },
  { code: 'cs', name: 'Čeština', en: 'czech' },
  { code: 'pl', name: 'Polski', en: 'polish' },
  { code: 'et', name: 'Eesti', en: 'estonian' },
  { code: 'fi', name: 'Suomi', en: 'finnish' },
  { code: 'da', name: 'Dansk', en: 'danish' },
  { code: 'no', name: 'Norsk bokmål', en: 'norwegian' },
  { code: 'sv', name: 'Svenska', en: 'swedish' },
  { code: 'lv', name: 'Latviešu', en: 'latvian' },
  { code: 'lt', name: 'Lietuvių', en: 'lithuanian' },
  { code: 'mt', name: 'Malti', en: 'maltese' },
  { code: 'nl', name: 'Nederlands', en: 'dutch' },
  { code: 'ta', name: 'தமிழ்', en: 'tamil' },
  { code: 'te', name: 'తెలుగు', en: 'telugu' },
  { code: 'tr', name: 'Türkçe', en: 'turkish' },
  { code: 'ro', name: 'Română', en: 'romanian' },
  { code: 'uk', name: 'Українська', en: 'ukrainian' },
  { code: 'el', name: 'Ελληνικά', en: 'greek' },
  { code: 'bg', name: 'Български', en: 'bulgarian' },
  { code: 'ru', name: 'Русский', en: 'russian' },
  { code: 'es', name: 'Español', en: 'spanish' },
  { code: 'pt', name: 'Português', en: 'portuguese' },
  { code: 'fr', name: 'Français', en: 'french' },
  { code: 'ur', name: 'اردو', en: 'urdu', rtl: true },
  { code: 'ar', name: 'العربية', en: 'arabic', rtl: true },
  { code: 'he', name: 'עברית', en: 'hebrew', rtl: true },
  { code: 'bn', name: 'বাংলা', en: 'bengali' },
  { code: 'mr', name: 'मराठी', en: 'marathi' },
  { code: 'hi', name: 'हिन्दी', en: 'hindi' },
].map((l) => Object.freeze({ rtl: false, caps: hasCase(l.name), ...l })));

/** The codes in picker order. */
export const LANG_CODES = Object.freeze(LANGS.map((l) => l.code));

/** Each language's own name (the text of lang.opt.<code> in every table). */
export const LANG_NAMES = Object.freeze(Object.fromEntries(LANGS.map((l) => [l.code, l.name])));

/** English words under which the settings search finds each language. */
export const LANG_EN = Object.freeze(Object.fromEntries(LANGS.map((l) => [l.code, l.en])));

/** The interface languages written right to left. */
export const RTL = new Set(LANGS.filter((l) => l.rtl).map((l) => l.code));

/** The interface languages whose script has no capitals. Labels set in spaced capitals
 * elsewhere are written plain in these: spaced out, joining letters (Arabic, Urdu)
 * come apart and the Indic scripts' head strokes and conjuncts break. */
export const CASELESS = new Set(LANGS.filter((l) => !l.caps).map((l) => l.code));

/** The interface language for a browser language tag. */
export function langFromTag(tag) {
  const t = typeof tag === 'string' && tag ? tag : 'en';
  const low = t.toLowerCase();
  let code;
  if (low.startsWith('zh') && low.split(/[-_]/).slice(1).some((p) => ['hant', 'tw', 'hk', 'mo'].includes(p))) code = 'zh-Hant';
  else if (low.startsWith('nb') || low.startsWith('nn') || low.startsWith('no')) code = 'no';
  else if (low.startsWith('yue')) code = 'yue';
  else code = low.slice(0, 2);
  return LANG_CODES.includes(code) ? code : 'en';
}
