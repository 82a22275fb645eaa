// A phone turned in the garden, in Debian's headless Chromium:
//   node rotate_test.mjs URL OUT_DIR
// At 390 x 844 CSS px (3 device pixels each, more than the page renders:
// its budget caps them) the show reaches the garden; the phone turns to
// 844 x 390 and back. Each time the canvas fills the viewport at the
// render size (the largest of the viewport's shape within the budget),
// the show goes on where it was, and a tap on a petal of the big flower
// plays its tune. Exits non-zero with what failed.
import * as common from './common.mjs';
import { check, finish, launch, openPage } from './common.mjs';

const [url, outDir] = process.argv.slice(2);

const browser = await launch();
const { context, page } = await openPage(browser,
  { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true });
const errors = [];
page.on('pageerror', (e) => errors.push(String(e)));
const cdp = await context.newCDPSession(page);

const state = () => common.state(page);
const waitFor = (what, test, ms) => common.waitFor(page, what, test, ms);
const frames = (n) => common.frames(page, n);
const tap = async (p) => {
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: p.x, y: p.y, id: 1 }] });
  await frames(3);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await frames(3);
};
// The canvas's pixel size and where it lies on the page.
const canvas = () => page.evaluate(() => {
  const c = Module.canvas, r = c.getBoundingClientRect();
  return { w: c.width, h: c.height, left: r.left, top: r.top, rw: r.width, rh: r.height };
});

// Taps a tune petal while the show stands still (paused with Return, so
// the flower does not sway away), and returns the tune that plays after.
async function tapPetal(id) {
  await page.keyboard.press('Enter');
  await page.waitForTimeout(100);
  const v = await common.find(page, id);
  if (!v) {
    await page.keyboard.press('Enter');
    return -1;
  }
  const at = await common.toPage(page, v);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: at.x, y: at.y, id: 1 }] });
  await page.keyboard.press('Enter');
  await frames(3);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await frames(3);
  return (await state()).tune;
}

await page.goto(url);
await page.waitForFunction(() => typeof Module !== 'undefined' && Module.calledRun);
await tap({ x: 195, y: 422 });
await waitFor('the first part', async () => (await state()).part === 1);
await page.evaluate(() => Module._florisong_test_skip(10000));
await waitFor('the garden', async () => (await state()).part === 7, 60000);
await page.evaluate(() => Module._florisong_test_skip(0));
await page.waitForTimeout(1500);  // the last petals open

const turns = [[390, 844, 1], [844, 390, 3], [390, 844, 5]];
for (const [w, h, petal] of turns) {
  const name = `${w}x${h}`;
  await page.setViewportSize({ width: w, height: h });
  await waitFor(`the canvas at ${name}'s shape`, async () => (await common.renderSizeFault(page)) === '', 5000);
  await frames(4);
  const c = await canvas(), fault = await common.renderSizeFault(page);
  check(!fault && c.left === 0 && c.top === 0,
    `${name}: the canvas fills the viewport at the render size (${fault || JSON.stringify(c)})`);
  const s = await state();
  check(s.part === 7, `${name}: still in the garden (part ${s.part})`);
  await page.screenshot({ path: `${outDir}/turned-${name}.png` });
  check(await tapPetal(petal) === petal - 1, `${name}: a tap on petal ${petal} plays tune ${petal - 1}`);
}
check(errors.length === 0, 'no page errors: ' + errors.join('; '));
await finish(browser, 'rotating the phone');
