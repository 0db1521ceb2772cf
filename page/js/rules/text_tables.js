// The interface text tables, one JSON file a language (page/data/i18n/<code>.json),
// keyed by the codes of LANGS. English is complete; a key another table lacks
// falls back to English.

import T_en from '../../data/i18n/en.json' with { type: 'json' };
import T_zh from '../../data/i18n/zh.json' with { type: 'json' };
import T_yue from '../../data/i18n/yue.json' with { type: 'json' };
import T_zh_Hant from '../../data/i18n/zh-Hant.json' with { type: 'json' };
import T_ja from '../../data/i18n/ja.json' with { type: 'json' };
import T_ko from '../../data/i18n/ko.json' with { type: 'json' };
import T_de from '../../data/i18n/de.json' with { type: 'json' };
import T_it from '../../data/i18n/it.json' with { type: 'json' };
import T_hu from '../../data/i18n/hu.json' with { type: 'json' };
import T_vi from '../../data/i18n/vi.json' with { type: 'json' };
import T_id from '../../data/i18n/id.json' with { type: 'json' };
import T_sk from '../../data/i18n/sk.json' with { type: 'json' };
import T_sl from '../../data/i18n/sl.json' with { type: 'json' };
import T_ga from '../../data/i18n/ga.json' with { type: 'json' };
import T_hr from '../../data/i18n/hr.json' with { type: 'json' };
import T_cs from '../../data/i18n/cs.json' with { type: 'json' };
import T_pl from '../../data/i18n/pl.json' with { type: 'json' };
import T_et from '../../data/i18n/et.json' with { type: 'json' };
import T_fi from '../../data/i18n/fi.json' with { type: 'json' };
import T_da from '../../data/i18n/da.json' with { type: 'json' };
import T_no from '../../data/i18n/no.json' with { type: 'json' };
import T_sv from '../../data/i18n/sv.json' with { type: 'json' };
import T_lv from '../../data/i18n/lv.json' with { type: 'json' };
import T_lt from '../../data/i18n/lt.json' with { type: 'json' };
import T_mt from '../../data/i18n/mt.json' with { type: 'json' };
import T_nl from '../../data/i18n/nl.json' with { type: 'json' };
import T_ta from '../../data/i18n/ta.json' with { type: 'json' };
import T_te from '../../data/i18n/te.json' with { type: 'json' };
import T_tr from '../../data/i18n/tr.json' with { type: 'json' };
import T_ro from '../../data/i18n/ro.json' with { type: 'json' };
import T_uk from '../../data/i18n/uk.json' with { type: 'json' };
import T_el from '../../data/i18n/el.json' with { type: 'json' };
import T_bg from '../../data/i18n/bg.json' with { type: 'json' };
import T_ru from '../../data/i18n/ru.json' with { type: 'json' };
import T_es from '../../data/i18n/es.json' with { type: 'json' };
import T_pt from '../../data/i18n/pt.json' with { type: 'json' };
import T_fr from '../../data/i18n/fr.json' with { type: 'json' };
import T_ur from '../../data/i18n/ur.json' with { type: 'json' };
import T_ar from '../../data/i18n/ar.json' with { type: 'json' };
import T_he from '../../data/i18n/he.json' with { type: 'json' };
import T_bn from '../../data/i18n/bn.json' with { type: 'json' };
import T_mr from '../../data/i18n/mr.json' with { type: 'json' };
import T_hi from '../../data/i18n/hi.json' with { type: 'json' };

export const TEXT_TABLES = Object.freeze({
  'en': T_en,
  'zh': T_zh,
  'yue': T_yue,
  'zh-Hant': T_zh_Hant,
  'ja': T_ja,
  'ko': T_ko,
  'de': T_de,
  'it': T_it,
  'hu': T_hu,
  'vi': T_vi,
  'id': T_id,
  'sk': T_sk,
  'sl': T_sl,
  'ga': T_ga,
  'hr': T_hr,
  'cs': T_cs,
  'pl': T_pl,
  'et': T_et,
  'fi': T_fi,
  'da': T_da,
  'no': T_no,
  'sv': T_sv,
  'lv': T_lv,
  'lt': T_lt,
  'mt': T_mt,
  'nl': T_nl,
  'ta': T_ta,
  'te': T_te,
  'tr': T_tr,
  'ro': T_ro,
  'uk': T_uk,
  'el': T_el,
  'bg': T_bg,
  'ru': T_ru,
  'es': T_es,
  'pt': T_pt,
  'fr': T_fr,
  'ur': T_ur,
  'ar': T_ar,
  'he': T_he,
  'bn': T_bn,
  'mr': T_mr,
  'hi': T_hi,
});
