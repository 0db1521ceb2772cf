// Answers of outside services are read up to a size fit for their kind. A
// service that goes wrong (or is made to) can send a body of any length, and
// the platform's own readers (text(), json()) would hold all of it in memory
// before the page could look at it. Here the body is read as a stream and the
// read stops as soon as it runs past the cap; a declared length over the cap
// stops it before the first byte. Either way the answer counts as failed.

/** The error of an answer past its cap. */
export class AnswerTooLarge extends Error {
  constructor(cap) {
    super('answer larger than ' + cap + ' bytes');
    this.name = 'AnswerTooLarge';
  }
}

/** Stops the download of a body that will not be read (failures ignored). */
export function dropBody(res) {
  try {
    if (res && res.body && !res.bodyUsed) res.body.cancel().catch(() => {});
  } catch (e) {
    // Nothing more to stop.
  }
}

/** The body of `res` as text (UTF-8), at most `cap` bytes; rejects with
 * AnswerTooLarge past it, and with the platform's error when the read fails. */
export async function readCapped(res, cap) {
  const declared = res.headers ? res.headers.get('content-length') : null;
  if (declared !== null && /^\s*\d+\s*$/.test(declared) && Number(declared) > cap) {
    dropBody(res);
    throw new AnswerTooLarge(cap);
  }
  if (!res.body) return '';
  const reader = res.body.getReader();
  const decoder = new TextDecoder('utf-8');
  const parts = [];
  let total = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    total += value.byteLength;
    if (total > cap) {
      reader.cancel().catch(() => {});
      throw new AnswerTooLarge(cap);
    }
    parts.push(decoder.decode(value, { stream: true }));
  }
  parts.push(decoder.decode());
  return parts.join('');
}

/** The body of `res` parsed as JSON, at most `cap` bytes (see readCapped). */
export async function readJsonCapped(res, cap) {
  return JSON.parse(await readCapped(res, cap));
}

/** True when a text already received (a stream's event) is over `cap` bytes in UTF-8. */
export function overCap(text, cap) {
  const s = String(text);
  // A UTF-16 unit takes one to three bytes: only the middle ground needs counting.
  if (s.length > cap) return true;
  if (s.length * 3 <= cap) return false;
  return new TextEncoder().encode(s).byteLength > cap;
}
