// A pause holds the song in the page: 3 s paused early in the intro, and
// the sound handed to the page is the desktop's rendering of the first
// tune sample for sample, with the pause spliced in as silence; the intro
// stays in its first part.
//   node pause_test.mjs URL TUNE0_WAV
import { check, finish, firstLoud, heard, launch, openPage, state, waitFor, wavLeft } from './common.mjs';

const [url, referenceWav] = process.argv.slice(2);
const browser = await launch();
const { page } = await openPage(browser, { viewport: { width: 640, height: 480 } }, { sound: true });
await page.goto(url);
await page.waitForFunction(() => typeof Module !== 'undefined' && Module.calledRun);
await page.mouse.click(320, 240);
await waitFor(page, 'the first part', async () => (await state(page)).part === 1);
await page.waitForTimeout(2000);
await page.keyboard.press('Enter');
await waitFor(page, 'the pause', async () => (await state(page)).paused === 1, 2000);
await page.waitForTimeout(3000);
await page.keyboard.press('Enter');
await page.waitForTimeout(3000);
const s = await state(page);
const sound = await heard(page);

// The browser's SDL hands Web Audio nothing while paused; should it ever
// hand silence, a run of zeros longer than any in the tune is the pause.
// Either way the song must go on from where it stopped.
const from = firstLoud(sound);
let best = { at: from, length: 0 };
for (let i = Math.max(from, 0), run = 0; i <= sound.length; i++) {
  if (i < sound.length && sound[i] === 0) { run++; continue; }
  if (run > best.length && run > 44100) best = { at: i - run, length: run };
  run = 0;
}
check(from >= 0, 'the tune sounds');
const joined = new Float32Array(sound.length - best.length);
joined.set(sound.subarray(0, best.at));
joined.set(sound.subarray(best.at + best.length), best.at);
const ref = wavLeft(referenceWav);
const refFrom = firstLoud(ref);
const played = joined.subarray(from);
let same = 0;
while (same < played.length && refFrom + same < ref.length && played[same] === ref[refFrom + same]) same++;
check(played.length > 4 * 44100 && same === played.length,
  `the song resumes at the sample it stopped on (${same} of ${played.length} samples as the desktop's)`);
check(s.part === 1 && s.paused === 0, `the intro is still in its first part after the pause (${JSON.stringify(s)})`);
check(page.errors.length === 0, 'no errors in the console: ' + page.errors.join(' | '));
await finish(browser, 'a 3 s pause');
