// The page in Debian's headless Chromium, driven by playwright-core:
//   node browser_test.mjs URL REFERENCE_WAV OUT_DIR [WIDTHxHEIGHT] [touch]
// URL serves build-web/; REFERENCE_WAV is the desktop qblrender's rendering
// of tune 2 (the one the first flower's third petal plays); screenshots of
// the start screen, the intro, the garden with the box open and the end
// screen go to OUT_DIR. Exits non-zero with a list of what failed.
//
// The page's test hooks (app/platform_web.cpp): _florisong_test_state,
// _florisong_test_find (where a hit id was drawn) and _florisong_test_skip
// (runs ticks ahead, the song with them, so the intro takes seconds).
import { chromium } from 'playwright-core';
import { readFileSync } from 'node:fs';

const [url, referenceWav, outDir, size = '1280x720', mode = ''] = process.argv.slice(2);
const [width, height] = size.split('x').map(Number);
const phone = mode === 'touch';
const failures = [];
const check = (ok, what) => { if (!ok) failures.push(what); };

// Left channel of a 16-bit stereo WAV as the floats Web Audio is handed.
function wavLeft(path) {
  const b = readFileSync(path);
  const data = b.indexOf('data') + 8;
  const n = (b.length - data) >> 2;
  const left = new Float32Array(n);
  for (let i = 0; i < n; i++) left[i] = b.readInt16LE(data + 4 * i) / 32768;
  return left;
}

// Whether heard holds a stretch of the reference tune, taken from its first
// loud sample on: the tune that plays, sample for sample.
function contains(heard, ref) {
  let from = ref.findIndex((v) => Math.abs(v) > 0.01);
  const probe = ref.subarray(from, from + 4000);
  outer: for (let i = 0; i + probe.length <= heard.length; i++) {
    if (heard[i] !== probe[0]) continue;
    for (let j = 1; j < probe.length; j++) if (heard[i + j] !== probe[j]) continue outer;
    return true;
  }
  return false;
}

// Playwright itself starts Chromium without its sandbox (which needs a
// user namespace that containers and root often lack).
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium' });
const context = await browser.newContext({
  viewport: { width, height }, hasTouch: phone, isMobile: phone,
});
const page = await context.newPage();
const errors = [];
page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
page.on('pageerror', (e) => errors.push(String(e)));

// Every buffer the page hands Web Audio, left channel, the last 8 s kept.
await page.addInitScript(() => {
  window.heardChunks = [];
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (...args) {
    if (this.buffer) {
      window.heardChunks.push(this.buffer.getChannelData(0).slice());
      if (window.heardChunks.length > 90) window.heardChunks.shift();
    }
    return start.apply(this, args);
  };
});

const state = () => page.evaluate(() => JSON.parse(UTF8ToString(Module._florisong_test_state())));
const find = (id) => page.evaluate((n) => {
  const v = Module._florisong_test_find(n);
  return v < 0 ? null : { x: v >> 16, y: v & 65535 };
}, id);
// Canvas pixels to page coordinates.
const toPage = (p) => page.evaluate(({ x, y }) => {
  const r = Module.canvas.getBoundingClientRect(), k = r.width / Module.canvas.width;
  return { x: r.left + (x + 0.5) * k, y: r.top + (y + 0.5) * k };
}, p);
const heard = () => page.evaluate(() => {
  const all = new Float32Array(window.heardChunks.reduce((n, c) => n + c.length, 0));
  let at = 0;
  for (const c of window.heardChunks) all.set(c, at), at += c.length;
  window.heardChunks = [];
  return Array.from(all);
});
const waitFor = async (what, test, ms = 20000) => {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (await test()) return true;
    await page.waitForTimeout(50);
  }
  failures.push('timed out waiting for ' + what);
  return false;
};
const shot = (name) => page.screenshot({ path: `${outDir}/${name}-${size}.png` });

// Lets the page draw a frame or two: the show takes a press, a move or a
// release in the frame after it arrives, and a release that comes in the
// same batch as the last move ends a drag before that move is applied
// (as on the desktop), so a hand's pause is kept between the steps.
const settle = async () => {
  await page.waitForTimeout(50);
  await page.evaluate(() => new Promise((done) => {
    let frames = 0;
    const next = () => (++frames >= 4 ? done() : requestAnimationFrame(next));
    requestAnimationFrame(next);
  }));
};

// A finger drag through the browser's own touch input, in page coordinates.
const cdp = await context.newCDPSession(page);
async function touchDrag(from, to) {
  const point = (p) => [{ x: p.x, y: p.y, id: 1 }];
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: point(from) });
  await settle();
  for (let i = 1; i <= 8; i++) {
    const p = { x: from.x + (to.x - from.x) * i / 8, y: from.y + (to.y - from.y) * i / 8 };
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: point(p) });
    await page.waitForTimeout(20);
  }
  await settle();
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await settle();
}
async function mouseDrag(from, to) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await settle();
  await page.mouse.move(to.x, to.y, { steps: 8 });
  await settle();
  await page.mouse.up();
  await settle();
}
// A click, or on a phone a tap; the release comes after the next frame,
// as a hand's does (the box's buttons act on the release that follows a
// press taken in an earlier frame).
async function pressAt(p, between = async () => {}) {
  if (phone) await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: p.x, y: p.y, id: 1 }] });
  else await page.mouse.move(p.x, p.y), await page.mouse.down();
  await between();
  await settle();
  if (phone) await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  else await page.mouse.up();
}
const press = (p) => pressAt(p);
// Presses the object of hit id while the show stands still (paused with
// Return, so no frame is drawn), then resumes: the first frame after it
// takes the press where the object was. Flowers sway too fast to hit by
// position otherwise. Returns whether the object was drawn.
async function pressObject(id) {
  await page.keyboard.press('Enter');
  await page.waitForTimeout(100);
  const p = await find(id);
  if (p) await pressAt(await toPage(p), () => page.keyboard.press('Enter'));
  else await page.keyboard.press('Enter');
  return p !== null;
}

// ---- the start screen, then the first click starts show and sound
await page.goto(url);
await page.waitForFunction(() => typeof Module !== 'undefined' && Module.calledRun);
check(await page.isVisible('#start'), 'the start screen is shown');
check(/start the sound/.test(await page.textContent('#start')), 'the start screen says how to start');
await shot('start');
// The licences open over the start screen, carry the fonts' whole notice,
// and go back without starting the show.
await page.click('#show-licences');
check(await page.isVisible('#licences'), 'the licences link opens the licences');
const papers = await page.textContent('#licences');
check(/MIT/.test(papers) && /CC BY 4\.0/.test(papers) && /Bitstream Vera is a trademark/.test(papers) &&
  /FONT SOFTWARE IS PROVIDED "AS IS"/.test(papers), 'the licences name MIT, CC BY 4.0 and the fonts\' notice in full');
await page.click('#close-licences');
check(!(await page.isVisible('#licences')) && await page.isVisible('#start') &&
  (await page.evaluate(() => !started)), 'the licences close back to the start screen, the show not started');
await press({ x: width / 2, y: height / 2 });
await waitFor('the first part', async () => (await state()).part === 1);
check(!(await page.isVisible('#start')), 'the start screen goes on the first click');
await page.waitForTimeout(1500);
const canvasSize = await page.evaluate(() => [Module.canvas.width, Module.canvas.height]);
check(canvasSize[0] === Math.max(width, 256) && canvasSize[1] === Math.max(height, 192),
  `the show is the window's size (canvas ${canvasSize})`);
// The star field: yellow stars over a dark sky.
const sky = await page.evaluate(() => {
  const c = Module.canvas, d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let star = 0, dark = 0;
  for (let i = 0; i < d.length; i += 4) {
    if (d[i] > 200 && d[i + 1] > 200 && d[i + 2] < 80) star++;
    else if (d[i] < 110 && d[i + 1] < 60 && d[i + 2] < 110) dark++;
  }
  return { star: star / (d.length / 4), dark: dark / (d.length / 4) };
});
// The stars' share of the pixels depends on the random field: about
// 0.5 % to 1 %; a black or day canvas has none.
check(sky.star > 0.002 && sky.dark > 0.5, `the canvas shows the star field (${JSON.stringify(sky)})`);
const intro = await heard();
const peak = intro.reduce((m, v) => Math.max(m, Math.abs(v)), 0);
check(intro.length > 44100 && peak > 0.01, `the sound is not silent (${intro.length} samples, peak ${peak})`);

// ---- a hidden tab: another tab in front stops the display frames (headless
// Chromium keeps calling the page visible, so the page is told it is
// hidden as a browser tells it); music and show go on, and are where they
// belong when the tab is shown again.
const setHidden = (hidden) => page.evaluate((h) => {
  Object.defineProperty(document, 'hidden', { value: h, configurable: true });
  document.dispatchEvent(new Event('visibilitychange'));
}, hidden);
const other = await context.newPage();
await other.bringToFront();
await setHidden(true);
const hiddenFrom = (await state()).frames;
await heard();
await page.waitForTimeout(2000);
const hiddenFrames = (await state()).frames - hiddenFrom;
const hiddenSound = (await heard()).length;
await page.bringToFront();
await setHidden(false);
await other.close();
check(hiddenFrames > 40, `the show goes on in a hidden tab (${hiddenFrames} frames in 2 s)`);
check(hiddenSound > 1.5 * 44100, `the music goes on in a hidden tab (${hiddenSound} samples in 2 s)`);

// ---- through the intro to the garden
await page.evaluate(() => Module._florisong_test_skip(1400));
await page.waitForTimeout(1500);
await shot('intro');
await page.evaluate(() => Module._florisong_test_skip(10000));
await waitFor('the garden', async () => (await state()).part === 7, 60000);
await page.evaluate(() => Module._florisong_test_skip(0));
await page.waitForTimeout(300);

// ---- a tune petal: the tune heard and the caption change
const before = await state();
await heard();
check(await pressObject(3), 'the third petal of the first flower is drawn');
await waitFor('tune 2', async () => (await state()).tune === 2, 3000);
const now = await state();
check(now.caption !== before.caption && /long way round/.test(now.caption),
  `the caption names the new tune ("${now.caption}")`);
await page.waitForTimeout(1500);
check(contains(Float32Array.from(await heard()), wavLeft(referenceWav)),
  'the sound after the click is tune 2, sample for sample');

// ---- a text petal opens the box; a finger drags it as the mouse does, and scrolls it
const textPetal = await pressObject(9);
check(textPetal, 'the first petal of the second flower is drawn');
if (textPetal) {
  await waitFor('the box', async () => (await state()).box === 1, 3000);
  await page.waitForTimeout(1000);  // fully open
  await shot('garden-box');
  // A resize lays the show out again at the new size, the canvas filling
  // the window; the drags and presses that follow land on it.
  if (!phone) {
    const narrower = Math.round(width * 0.8);
    await page.setViewportSize({ width: narrower, height: height });
    // The page lays the canvas out again in its own time (later under
    // load): the drags below aim through its new place, so wait until it
    // stands still for a few frames rather than a fixed while.
    const rect = () => page.evaluate(() => JSON.stringify(Module.canvas.getBoundingClientRect()));
    for (let last = '', end = Date.now() + 10000; Date.now() < end;) {
      const now = await rect();
      if (now === last) break;
      last = now;
      await settle();
    }
    const look = await page.evaluate(() => {
      const c = Module.canvas, r = c.getBoundingClientRect();
      return { w: c.width, h: c.height, rw: r.width, rh: r.height, box: UTF8ToString(Module._florisong_test_state()) };
    });
    check(look.w === narrower && look.h === height && Math.abs(look.rw - narrower) < 1 &&
      Math.abs(look.rh - height) < 1 && /"box":1/.test(look.box),
      `a resize gives a canvas of the new size, the box still open (${JSON.stringify(look)})`);
  }
  const drags = [['finger', touchDrag, -15, 25], ['mouse', mouseDrag, 15, -25]];
  for (const [how, drag, dx, dy] of phone ? drags.slice(0, 1) : drags) {
    const was = await state();
    const body = await find(22);
    if (!body) { failures.push(`the box body is drawn before the ${how} drag`); continue; }
    // A finger moves the box by its title (on the text it scrolls).
    const from = await toPage(how === 'finger' ? { x: body.x, y: was.boxy + 6 } : body);
    await drag(from, { x: from.x + dx, y: from.y + dy });
    const moved = await state();
    const k = ((await toPage({ x: 1000, y: 0 })).x - (await toPage({ x: 0, y: 0 })).x) / 1000;
    check(Math.abs(moved.boxx - was.boxx - dx / k) <= 1 && Math.abs(moved.boxy - was.boxy - dy / k) <= 1,
      `a ${how} drag moves the box by the drag (${was.boxx},${was.boxy} -> ${moved.boxx},${moved.boxy})`);
  }
  const knob = await find(20);
  if (knob) {
    const from = await toPage(knob);
    await touchDrag(from, { x: from.x, y: from.y + 40 });
    check((await state()).scroll > 0, 'a finger drag on the knob scrolls the text');
  } else failures.push('the scroll knob is drawn');
}

// ---- keys as on the desktop (each read after the next frame took it)
for (const [key, field, value, what] of [
  ['ShiftLeft', 'volume', 15, 'Left Shift lowers the volume'],
  ['Space', 'volume', 16, 'Space raises the volume'],
  ['Enter', 'paused', 1, 'Return pauses'],
  ['Enter', 'paused', 0, 'Return resumes'],
]) {
  await page.keyboard.press(key);
  await page.waitForTimeout(150);
  check((await state())[field] === value, what);
}

// ---- the box's close button, so that nothing covers the sun
check(await pressObject(21), 'the close button of the box is drawn');
await waitFor('the box to close', async () => (await state()).box === 0, 5000);

// ---- the sun ends the show at the end screen; play again; Escape ends it too
const sun = await pressObject(19);
check(sun, 'the sun is drawn');
if (sun) {
  await waitFor('the sunset', async () => (await state()).part === 8, 3000);
  await page.evaluate(() => Module._florisong_test_skip(3000));
  await waitFor('the end screen', () => page.isVisible('#end'), 30000);
  check((await page.textContent('#end button')).trim() === 'play again', 'the end screen offers "play again"');
  await shot('end');
  await page.click('#end button', { timeout: 3000 }).catch(() => failures.push('"play again" can be clicked'));
  await waitFor('a new show', async () => (await state()).part === 1 && !(await page.isVisible('#end')), 3000);
  await page.keyboard.press('Escape');
  await waitFor('the end screen after Escape', () => page.isVisible('#end'), 3000);
}

check(errors.length === 0, 'no errors in the console: ' + errors.join(' | '));
await browser.close();
if (failures.length) {
  console.log(`FAILED at ${size}${phone ? ' (touch)' : ''}:\n  ` + failures.join('\n  '));
  process.exit(1);
}
console.log(`browser test passed at ${size}${phone ? ' (touch)' : ''}`);
