// The page's presenter hands the canvas only the rectangles that changed,
// in Debian's headless Chromium:
//   node present_test.mjs URL
// Through the intro and in the garden (a petal plucked, the box opened)
// the canvas holds exactly the program's own pixels, widened to 8 bits a
// channel. Then frames are pushed with lists of changed rectangles made
// up by the test: inside each (cut to the screen) the canvas takes the new
// frame, everywhere else it keeps the one before, so a rectangle dropped,
// cut wrong or pushed beyond its list shows; and a canvas whose context was
// lost and given back blank gets the whole picture again. Exits non-zero
// with what failed.
import * as common from './common.mjs';
import { check, finish, launch, openPage } from './common.mjs';

const [url] = process.argv.slice(2);
const name = 'presenting what changed';
common.deadline(240, name);

const browser = await launch();
const { page } = await openPage(browser, { viewport: { width: 800, height: 450 } });
const state = () => common.state(page);
const waitFor = (what, test, ms) => common.waitFor(page, what, test, ms);

// Pixels where the canvas differs from the program's screen, and the first;
// with blank set, right after the canvas's context is lost and given back
// blank (in one go, so no frame of the show comes between).
const canvasAgainstScreen = (blank) => page.evaluate((blank) => {
  const c = Module.canvas, w = c.width, h = c.height;
  if (blank) {
    c.getContext('2d').clearRect(0, 0, w, h);
    c.dispatchEvent(new Event('contextrestored'));
  }
  const seen = c.getContext('2d').getImageData(0, 0, w, h).data;
  const screen = new Uint16Array(HEAPU8.buffer, Module._florisong_test_pixels(), w * h);
  let wrong = 0, first = '';
  for (let i = 0; i < w * h; i++) {
    const p = screen[i], r = p >> 11, g = (p >> 5) & 63, b = p & 31;
    const want = [r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2, 255];
    for (let k = 0; k < 4; k++) {
      if (seen[4 * i + k] !== want[k]) {
        if (!wrong++) first = `(${i % w}, ${Math.floor(i / w)}) is ${seen.slice(4 * i, 4 * i + 4)} not ${want}`;
        break;
      }
    }
  }
  return { wrong, first };
}, blank);

const sameAsScreen = async (moment, blank = false) => {
  const d = await canvasAgainstScreen(blank);
  check(d.wrong === 0, `${moment}: the canvas differs from the screen at ${d.wrong} pixels, ${d.first}`);
};

await page.goto(url);
await page.waitForFunction(() => typeof Module !== 'undefined' && Module.calledRun);
await page.mouse.click(400, 225);
await waitFor('the first part', async () => (await state()).part === 1);
await common.frames(page, 20);
await sameAsScreen('the first title');

await page.evaluate(() => Module._florisong_test_skip(10000));
await waitFor('the garden', async () => (await state()).part === 7, 60000);
await page.evaluate(() => Module._florisong_test_skip(0));
await page.waitForTimeout(1500);  // the last petals open
await sameAsScreen('the garden');

// A tune petal (id 1) and a text petal (id 9) clicked, the pointer moved
// over the box: what moves and what opens reach the canvas.
for (const id of [1, 9]) {
  const at = await common.find(page, id);
  if (!at) { check(false, `petal ${id} is drawn`); continue; }
  const p = await common.toPage(page, at);
  await page.mouse.click(p.x, p.y);
  await common.frames(page, 10);
  await sameAsScreen(`after a click on petal ${id}`);
}
check((await state()).box === 1, 'the text box is open');
await page.mouse.move(400, 200);
await common.frames(page, 10);
await sameAsScreen('with the box open and the pointer over it');

// A context the browser lost comes back blank: the page paints the whole
// picture again at once, though the next frames may push only parts.
await sameAsScreen('a canvas given back blank', true);

// The mode set again at the same size keeps the frame in the screen's
// pixels (the compositor may repaint only what changes next).
const kept = await page.evaluate(() => {
  const c = Module.canvas, n = c.width * c.height, at = Module._florisong_test_pixels();
  const before = new Uint16Array(HEAPU8.buffer, at, n).slice();
  const ok = Module._florisong_test_reopen();
  const after = new Uint16Array(HEAPU8.buffer, Module._florisong_test_pixels(), n);
  return ok === 1 && Module._florisong_test_pixels() === at && after.every((v, i) => v === before[i]);
});
check(kept, 'the mode set again at the same size keeps the screen and its pixels');

// Frames pushed with made-up lists, each in one go between two display
// frames: the canvas before, the push, the canvas after.
const cases = [
  { what: 'no list: the whole frame', rects: null },
  { what: 'the first frame after the mode was set again is whole', reopen: true, rects: [[100, 50, 20, 20]], whole: true },
  { what: 'one rectangle inside', rects: [[100, 50, 200, 120]] },
  { what: 'two overlapping and a single pixel', rects: [[10, 10, 300, 40], [200, 30, 50, 300], [799, 449, 1, 1]] },
  { what: 'cut at every edge', rects: [[-20, -10, 60, 40], [760, 420, 100, 100], [-5, 200, 900, 3]] },
  { what: 'empty and outside ones push nothing', rects: [[300, 300, 0, 50], [300, 300, 40, -2], [800, 0, 10, 10], [0, 450, 10, 10]] },
  { what: 'a full list', rects: Array.from({ length: 32 }, (_, i) => [i * 25, (i * 37) % 400, 13, 29]) },
];
let seed = 1;
for (const t of cases) {
  const d = await page.evaluate(({ rects, seed, reopen, whole }) => {
    const c = Module.canvas, w = c.width, h = c.height, ctx = c.getContext('2d');
    if (reopen) Module._florisong_test_reopen();
    const before = ctx.getImageData(0, 0, w, h).data;
    for (const r of rects || []) Module._florisong_test_change(r[0], r[1], r[2], r[3]);
    Module._florisong_test_show(seed);
    const after = ctx.getImageData(0, 0, w, h).data;
    const screen = new Uint16Array(HEAPU8.buffer, Module._florisong_test_pixels(), w * h);
    const inside = (x, y) => whole || !rects || rects.some((r) => x >= r[0] && x < r[0] + r[2] && y >= r[1] && y < r[1] + r[3]);
    let wrong = 0, first = '', pushed = 0;
    for (let y = 0; y < h; y++) {
      for (let x = 0; x < w; x++) {
        const i = y * w + x, p = screen[i], r = p >> 11, g = (p >> 5) & 63, b = p & 31;
        const fresh = inside(x, y);
        const want = fresh ? [r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2, 255] : before.slice(4 * i, 4 * i + 4);
        pushed += fresh;
        for (let k = 0; k < 4; k++) {
          if (after[4 * i + k] !== want[k]) {
            if (!wrong++) first = `(${x}, ${y}) is ${after.slice(4 * i, 4 * i + 4)} not ${want} (${fresh ? 'inside' : 'outside'})`;
            break;
          }
        }
      }
    }
    return { w, h, wrong, first, pushed };
  }, { rects: t.rects, seed: seed++, reopen: !!t.reopen, whole: !!t.whole });
  check(d.w === 800 && d.h === 450, `${t.what}: the canvas is 800 x 450, not ${d.w} x ${d.h}`);
  check(d.wrong === 0, `${t.what}: ${d.wrong} pixels wrong, ${d.first}`);
}
check(page.errors.length === 0, 'no page errors: ' + page.errors.join('; '));
await finish(browser, name);
