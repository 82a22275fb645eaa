// The replayer's web module in headless Chromium, driven by playwright-core:
//   node replayer_module.mjs EXAMPLE_URL MODULE REFERENCE_WAV
// On the example page (which imports the module), plays MODULE through the
// module's AudioWorklet into an OfflineAudioContext at 44 100 Hz: what the
// worklet outputs must be REFERENCE_WAV (the desktop's render) sample for
// sample, from the start and after a seek; status events must follow the
// song; a module that is no module must be refused with the replayer's
// message. Exits non-zero with a list of what failed.
import { chromium } from 'playwright-core';
import { readFileSync } from 'node:fs';

const [url, modulePath, referenceWav] = process.argv.slice(2);
const failures = [];
const check = (ok, what) => { if (!ok) failures.push(what); };

// A 16-bit stereo WAV as two arrays of the floats the worklet outputs.
function wavChannels(path) {
  const b = readFileSync(path);
  const data = b.indexOf('data') + 8;
  const n = (b.length - data) >> 2;
  const left = new Float32Array(n), right = new Float32Array(n);
  for (let i = 0; i < n; i++) {
    left[i] = b.readInt16LE(data + 4 * i) / 32768;
    right[i] = b.readInt16LE(data + 4 * i + 2) / 32768;
  }
  return [left, right];
}

// The first index where a and b differ, or -1.
function firstDifference(a, b) {
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return i;
  return -1;
}

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium' });
const page = await browser.newPage();
const errors = [];
page.on('pageerror', (e) => errors.push(String(e)));
// The server has no favicon; any other failed load or error counts.
page.on('console', (m) => {
  if (m.type() === 'error' && !m.location().url.endsWith('/favicon.ico')) errors.push(`${m.text()} (${m.location().url})`);
});
await page.goto(url);
check(await page.locator('#file').count() === 1, 'the example page has no file input');

const rate = 44100, seconds = 3, seekTo = 10;
const result = await page.evaluate(async ({ bytes, rate, seconds, seekTo }) => {
  const { QblPlayer } = await import('./florisong-replayer.js');
  // Renders `seconds` of the player's output, optionally after a seek.
  async function play(seek) {
    const context = new OfflineAudioContext(2, rate * seconds, rate);
    const player = await QblPlayer.create({ context, ahead: seconds + 1 });
    const statuses = [];
    player.addEventListener('status', (e) => statuses.push(e.detail));
    player.load(new Uint8Array(bytes));
    if (seek !== undefined) await player.seek(seek);
    await player.play();
    const out = await context.startRendering();
    return { left: Array.from(out.getChannelData(0)), right: Array.from(out.getChannelData(1)), statuses };
  }
  const start = await play();
  const sought = await play(seekTo);
  let refusal = '';
  try {
    (await QblPlayer.create({ context: new OfflineAudioContext(2, rate, rate) })).load(new Uint8Array([1, 2, 3, 4, 5]));
  } catch (e) {
    refusal = e.message;
  }
  return { start, sought, refusal };
}, { bytes: Array.from(readFileSync(modulePath)), rate, seconds, seekTo });

const [refLeft, refRight] = wavChannels(referenceWav);
const n = rate * seconds;
for (const [name, got, from] of [['from the start', result.start, 0], [`after a seek to ${seekTo} s`, result.sought, seekTo * rate]]) {
  const dl = firstDifference(Float32Array.from(got.left), refLeft.subarray(from, from + n));
  const dr = firstDifference(Float32Array.from(got.right), refRight.subarray(from, from + n));
  check(dl < 0 && dr < 0, `${name}: differs from the desktop at sample ${dl} (left), ${dr} (right)`);
  check(got.left.some((v) => Math.abs(v) > 0.03), `${name}: silent`);
  const s = got.statuses;
  check(s.length >= 3, `${name}: ${s.length} status events`);
  check(s.every((e, i) => i === 0 || e.seconds > s[i - 1].seconds), `${name}: status times do not advance`);
  check(s.length > 0 && Math.abs(s[0].seconds - from / rate) < 0.1, `${name}: first status at ${s[0] && s[0].seconds} s`);
  check(s.some((e) => e.channels.some((c) => c.level > 0 && c.note > 0)), `${name}: no channel sounds in the status`);
}
check(result.refusal === 'Invalid file.', `a junk module: "${result.refusal}"`);
check(errors.length === 0, `page errors: ${errors.join('; ')}`);
await browser.close();

if (failures.length) {
  console.log(`web replayer module: ${failures.length} failed:\n  ${failures.join('\n  ')}`);
  process.exit(1);
}
console.log('web replayer module: all passed');
