// The carried flap clicks: what the page expects of each clip (format, length,
// a silent start, the peak on frame 1920), levels checked numerically (no
// clipping, one loudness), 24 clips that differ from each other, and data that
// is what the generator makes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { ATTACK_FRAME, CLIP_COUNT, FRAMES, PEAK_LIMIT, DEFAULT_OUT, decodePcm, flapSoundData, levels } from '../../tools/gen_flap_sounds.mjs';

const data = JSON.parse(readFileSync(DEFAULT_OUT, 'utf8'));
const clips = data.map((d) => decodePcm(d.pcm));

test('24 clips of 9,600 stereo float frames with their attack, release and settle fields', () => {
  assert.equal(data.length, CLIP_COUNT);
  for (const [i, d] of data.entries()) {
    assert.deepEqual(Object.keys(d).sort(), ['attack', 'pcm', 'releaseMs', 'settleMs'], `clip ${i}`);
    assert.equal(Buffer.from(d.pcm, 'base64').length, 76800, `clip ${i}: bytes`);
    assert.equal(d.attack, 1920);
    assert.ok(Number.isInteger(d.releaseMs) && d.releaseMs >= -10 && d.releaseMs <= -8, `clip ${i}: releaseMs ${d.releaseMs}`);
    assert.ok(Number.isInteger(d.settleMs) && d.settleMs >= 14 && d.settleMs <= 17, `clip ${i}: settleMs ${d.settleMs}`);
    assert.equal(clips[i].left.length, FRAMES);
  }
});

test('every clip is silent at first, peaks exactly at frame 1920 and ends in silence', () => {
  for (const [i, { left, right }] of clips.entries()) {
    const onset = left.findIndex((v, j) => v !== 0 || right[j] !== 0);
    assert.ok(onset >= 480, `clip ${i}: sound starts at frame ${onset}, within the first 10 ms`);
    let at = 0;
    let peak = 0;
    for (let j = 0; j < FRAMES; j++) {
      const v = Math.max(Math.abs(left[j]), Math.abs(right[j]));
      if (v > peak) { peak = v; at = j; }
    }
    assert.equal(at, ATTACK_FRAME, `clip ${i}: peak frame`);
    assert.ok(Math.abs(left[FRAMES - 1]) < 1e-6 && Math.abs(right[FRAMES - 1]) < 1e-6, `clip ${i}: ends silent`);
  }
});

test('no clip clips, and all are equally loud', () => {
  const rms = [];
  for (const [i, { left, right }] of clips.entries()) {
    const l = levels(left, right);
    assert.ok(l.peak <= PEAK_LIMIT + 1e-6 && l.peak < 1, `clip ${i}: peak ${l.peak}`);
    assert.ok(l.peak > 0.1, `clip ${i}: not near silent (${l.peak})`);
    rms.push(l.rms);
  }
  const db = rms.map((r) => 20 * Math.log10(r));
  assert.ok(Math.max(...db) - Math.min(...db) < 0.5, `RMS spread ${Math.min(...db).toFixed(2)}..${Math.max(...db).toFixed(2)} dB`);
});

test('the clips differ from each other: no two correlate above 0.9, and their brightness varies', () => {
  const corr = (x, y) => {
    let xy = 0;
    let xx = 0;
    let yy = 0;
    for (let j = 0; j < x.length; j++) { xy += x[j] * y[j]; xx += x[j] * x[j]; yy += y[j] * y[j]; }
    return Math.abs(xy / Math.sqrt(xx * yy));
  };
  for (let a = 0; a < clips.length; a++) {
    for (let b = a + 1; b < clips.length; b++) {
      const c = corr(clips[a].left, clips[b].left);
      assert.ok(c < 0.9, `clips ${a} and ${b} correlate ${c.toFixed(3)}`);
    }
  }
  // Zero crossings over the 10 ms after the peak: a rough pitch of the click.
  const crossings = clips.map(({ left }) => {
    let n = 0;
    for (let j = ATTACK_FRAME + 1; j < ATTACK_FRAME + 480; j++) if ((left[j] >= 0) !== (left[j - 1] >= 0)) n++;
    return n;
  });
  assert.ok(Math.max(...crossings) >= 2 * Math.min(...crossings), `crossings ${crossings.join(' ')}`);
});

test('the carried data is what the generator makes', () => {
  const made = flapSoundData();
  assert.equal(made.length, data.length);
  for (const [i, d] of made.entries()) {
    assert.equal(d.releaseMs, data[i].releaseMs);
    assert.equal(d.settleMs, data[i].settleMs);
    const a = decodePcm(d.pcm);
    let diff = 0;
    for (let j = 0; j < FRAMES; j++) {
      diff = Math.max(diff, Math.abs(a.left[j] - clips[i].left[j]), Math.abs(a.right[j] - clips[i].right[j]));
    }
    assert.ok(diff < 1e-6, `clip ${i}: differs by ${diff}`);
  }
});
