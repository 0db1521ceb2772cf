// The built-in phrase sets, one JSON file a language (page/data/phrases/<code>.json;
// sources in page/data/phrases/SOURCES.md), keyed by the codes of LANGS.

import P_ar from '../../data/phrases/ar.json' with { type: 'json' };
import P_bg from '../../data/phrases/bg.json' with { type: 'json' };
import P_bn from '../../data/phrases/bn.json' with { type: 'json' };
import P_cs from '../../data/phrases/cs.json' with { type: 'json' };
import P_da from '../../data/phrases/da.json' with { type: 'json' };
import P_de from '../../data/phrases/de.json' with { type: 'json' };
import P_el from '../../data/phrases/el.json' with { type: 'json' };
import P_en from '../../data/phrases/en.json' with { type: 'json' };
import P_es from '../../data/phrases/es.json' with { type: 'json' };
import P_et from '../../data/phrases/et.json' with { type: 'json' };
import P_fi from '../../data/phrases/fi.json' with { type: 'json' };
import P_fr from '../../data/phrases/fr.json' with { type: 'json' };
import P_ga from '../../data/phrases/ga.json' with { type: 'json' };
import P_he from '../../data/phrases/he.json' with { type: 'json' };
import P_hi from '../../data/phrases/hi.json' with { type: 'json' };
import P_hr from '../../data/phrases/hr.json' with { type: 'json' };
import P_hu from '../../data/phrases/hu.json' with { type: 'json' };
import P_id from '../../data/phrases/id.json' with { type: 'json' };
import P_it from '../../data/phrases/it.json' with { type: 'json' };
import P_ja from '../../data/phrases/ja.json' with { type: 'json' };
import P_ko from '../../data/phrases/ko.json' with { type: 'json' };
import P_lt from '../../data/phrases/lt.json' with { type: 'json' };
import P_lv from '../../data/phrases/lv.json' with { type: 'json' };
import P_mr from '../../data/phrases/mr.json' with { type: 'json' };
import P_mt from '../../data/phrases/mt.json' with { type: 'json' };
import P_nl from '../../data/phrases/nl.json' with { type: 'json' };
import P_no from '../../data/phrases/no.json' with { type: 'json' };
import P_pl from '../../data/phrases/pl.json' with { type: 'json' };
import P_pt from '../../data/phrases/pt.json' with { type: 'json' };
import P_ro from '../../data/phrases/ro.json' with { type: 'json' };
import P_ru from '../../data/phrases/ru.json' with { type: 'json' };
import P_sk from '../../data/phrases/sk.json' with { type: 'json' };
import P_sl from '../../data/phrases/sl.json' with { type: 'json' };
import P_sv from '../../data/phrases/sv.json' with { type: 'json' };
import P_ta from '../../data/phrases/ta.json' with { type: 'json' };
import P_te from '../../data/phrases/te.json' with { type: 'json' };
import P_tr from '../../data/phrases/tr.json' with { type: 'json' };
import P_uk from '../../data/phrases/uk.json' with { type: 'json' };
import P_ur from '../../data/phrases/ur.json' with { type: 'json' };
import P_vi from '../../data/phrases/vi.json' with { type: 'json' };
import P_yue from '../../data/phrases/yue.json' with { type: 'json' };
import P_zh_Hant from '../../data/phrases/zh-Hant.json' with { type: 'json' };
import P_zh from '../../data/phrases/zh.json' with { type: 'json' };

export const PHRASE_SETS = Object.freeze({
  'ar': P_ar,
  'bg': P_bg,
  'bn': P_bn,
  'cs': P_cs,
  'da': P_da,
  'de': P_de,
  'el': P_el,
  'en': P_en,
  'es': P_es,
  'et': P_et,
  'fi': P_fi,
  'fr': P_fr,
  'ga': P_ga,
  'he': P_he,
  'hi': P_hi,
  'hr': P_hr,
  'hu': P_hu,
  'id': P_id,
  'it': P_it,
  'ja': P_ja,
  'ko': P_ko,
  'lt': P_lt,
  'lv': P_lv,
  'mr': P_mr,
  'mt': P_mt,
  'nl': P_nl,
  'no': P_no,
  'pl': P_pl,
  'pt': P_pt,
  'ro': P_ro,
  'ru': P_ru,
  'sk': P_sk,
  'sl': P_sl,
  'sv': P_sv,
  'ta': P_ta,
  'te': P_te,
  'tr': P_tr,
  'uk': P_uk,
  'ur': P_ur,
  'vi': P_vi,
  'yue': P_yue,
  'zh-Hant': P_zh_Hant,
  'zh': P_zh,
});
