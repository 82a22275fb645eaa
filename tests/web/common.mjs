// What the page's browser tests share: Chromium through playwright-core,
// the page's test hooks, the sound the page hands Web Audio, and a list of
// failures that ends the run.
import { chromium } from 'playwright-core';
import { readFileSync } from 'node:fs';

export const failures = [];
export const check = (ok, what) => { if (!ok) failures.push(what); };

// Ends the test: the failures listed and exit 1, or one line that it passed
// and exit 0.
export async function finish(browser, name) {
  await browser.close();
  if (failures.length) {
    console.log(`FAILED ${name}:\n  ` + failures.join('\n  '));
    process.exit(1);
  }
  console.log(`${name}: passed`);
  process.exit(0);  // whatever else is still open (a server a test started) ends with it
}

// Ends a test that hangs (a page that never gets ready) as a failure
// rather than leaving it to the runner's timeout.
export function deadline(seconds, name) {
  setTimeout(() => {
    console.log(`FAILED ${name}: still running after ${seconds} s\n  ` + failures.join('\n  '));
    process.exit(1);
  }, seconds * 1000).unref();
}

// Debian's Chromium, without its sandbox (which needs a user namespace
// that containers and root often lack); args are added to Chromium's.
export const launch = (args = []) =>
  chromium.launch({ executablePath: '/usr/bin/chromium', args });

// A page in a new context (options as playwright's newContext), with the
// console's errors collected in page.errors and, with sound set, every
// buffer handed to Web Audio kept (left channel) for heard().
export async function openPage(browser, options = {}, { sound = false } = {}) {
  const context = await browser.newContext(options);
  const page = await context.newPage();
  page.errors = [];
  page.on('console', (m) => { if (m.type() === 'error') page.errors.push(m.text()); });
  page.on('pageerror', (e) => page.errors.push(String(e)));
  if (sound) {
    await page.addInitScript(() => {
      window.heardChunks = [];
      const start = AudioBufferSourceNode.prototype.start;
      AudioBufferSourceNode.prototype.start = function (...args) {
        if (this.buffer) window.heardChunks.push(this.buffer.getChannelData(0).slice());
        return start.apply(this, args);
      };
    });
  }
  return { context, page };
}

// The show's state (the page's test hook), as an object.
export const state = (page) =>
  page.evaluate(() => JSON.parse(UTF8ToString(Module._florisong_test_state())));

// Where the show drew hit id `id` (canvas pixels), or null.
export const find = (page, id) => page.evaluate((n) => {
  const v = Module._florisong_test_find(n);
  return v < 0 ? null : { x: v >> 16, y: v & 65535 };
}, id);

// Canvas pixels to page coordinates.
export const toPage = (page, p) => page.evaluate(({ x, y }) => {
  const r = Module.canvas.getBoundingClientRect(), k = r.width / Module.canvas.width;
  return { x: r.left + (x + 0.5) * k, y: r.top + (y + 0.5) * k };
}, p);

// Lets the page draw n frames.
export const frames = (page, n = 4) => page.evaluate((k) => new Promise((done) => {
  let i = 0;
  const next = () => (++i >= k ? done() : requestAnimationFrame(next));
  requestAnimationFrame(next);
}), n);

// Everything handed to Web Audio since the last call, left channel.
export const heard = async (page) => Float32Array.from(await page.evaluate(() => {
  const all = [];
  for (const c of window.heardChunks) for (const v of c) all.push(v);
  window.heardChunks = [];
  return all;
}));

// Polls test until it holds; notes a failure after ms.
export async function waitFor(page, what, test, ms = 20000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (await test()) return true;
    await page.waitForTimeout(50);
  }
  failures.push('timed out waiting for ' + what);
  return false;
}

// Left channel of a 16-bit stereo WAV as the floats Web Audio is handed.
export function wavLeft(path) {
  const b = readFileSync(path);
  const data = b.indexOf('data') + 8;
  const n = (b.length - data) >> 2;
  const left = new Float32Array(n);
  for (let i = 0; i < n; i++) left[i] = b.readInt16LE(data + 4 * i) / 32768;
  return left;
}

// Index of the first sample louder than the faintest hiss, or -1.
export const firstLoud = (s) => s.findIndex((v) => Math.abs(v) > 0.01);

// What is wrong with the canvas's size for the window, or '': it is shown
// at the window's CSS size, and its pixels are the window's device pixels
// or, where those are more than the page's budget (?budget), the largest
// size of the window's shape within the budget (off by less than a pixel
// on each axis).
export const renderSizeFault = (page) => page.evaluate(() => {
  const c = Module.canvas, r = c.getBoundingClientRect();
  const dw = Math.round(innerWidth * devicePixelRatio), dh = Math.round(innerHeight * devicePixelRatio);
  const w = c.width, h = c.height, said = JSON.stringify({ w, h, dw, dh, budget, shown: [r.width, r.height] });
  if (Math.abs(r.width - innerWidth) >= 1 || Math.abs(r.height - innerHeight) >= 1) return 'not shown at the window\'s size ' + said;
  if (!(budget > 0) || dw * dh <= budget) return w === dw && h === dh ? '' : 'not at device pixels ' + said;
  if (w * h > budget) return 'over the budget ' + said;
  if ((w + 1) * (h + 1) <= budget) return 'smaller than the budget allows ' + said;
  return Math.abs(w * dh - h * dw) < dw + dh ? '' : 'not of the window\'s shape ' + said;
});
