// The text box under a finger, on a phone at 390 x 844 x3 in portrait and
// at 844 x 390 in landscape: the close button shows before the box is
// touched, a swipe on the text scrolls it and leaves the box where it is,
// the wheel scrolls it, a finger 21 CSS px off the middle of an arrow or of
// the scroll column (inside their 44 CSS px targets) works that arrow or
// grabs the knob, and a tap beside the close button, within its target,
// closes the box. The phone has more device pixels than the page renders
// (portrait by the page's own budget, landscape by a budget of a million
// pixels asked for): the canvas is the largest of the window's shape
// within the budget, scaled to the window, and text, targets and touches
// go by its pixels. Screenshots of the open box go to OUT_DIR.
//   node touch_test.mjs URL OUT_DIR
import { check, deadline, failures, finish, launch, openPage, state, waitFor } from './common.mjs';
import * as common from './common.mjs';

const [url, outDir] = process.argv.slice(2);
deadline(300, 'the box under a finger');
const browser = await launch();

for (const [width, height, query] of [[390, 844, ''], [844, 390, '?budget=1000000']]) {
  const { context, page } = await openPage(browser,
    { viewport: { width, height }, deviceScaleFactor: 3, hasTouch: true, isMobile: true });
  const cdp = await context.newCDPSession(page);
  const find = (id) => common.find(page, id);
  const toPage = (p) => common.toPage(page, p);
  const frames = () => common.frames(page);
  const touch = (type, p) => cdp.send('Input.dispatchTouchEvent',
    { type, touchPoints: p ? [{ x: p.x, y: p.y, id: 1 }] : [] });

  await page.goto(url + query);
  await page.waitForFunction(() => typeof Module !== 'undefined' && Module.calledRun);
  await page.tap('#go');
  await waitFor(page, 'the first part', async () => (await state(page)).part === 1);
  await page.evaluate(() => Module._florisong_test_skip(10000));
  await waitFor(page, 'the garden', async () => (await state(page)).part === 7, 60000);
  await page.evaluate(() => Module._florisong_test_skip(0));

  // The text petal, tapped while the show stands still (flowers sway).
  await page.keyboard.press('Enter');
  await page.waitForTimeout(100);
  const petal = await find(9);
  if (petal) await touch('touchStart', await toPage(petal));
  await page.keyboard.press('Enter');
  await frames();
  await touch('touchEnd');
  await waitFor(page, 'the box', async () => (await state(page)).box === 1, 3000);
  await page.waitForTimeout(1000);
  await page.screenshot({ path: `${outDir}/phone-box-${width}x${height}.png` });
  check((await find(21)) !== null, `${width}x${height}: the close button shows before the box is touched`);
  const open = await state(page);
  const css = await page.evaluate(() => Module.canvas.getBoundingClientRect().width / Module.canvas.width);
  const fault = await common.renderSizeFault(page);
  // (The budget asked for caps the landscape phone whatever the page's own.)
  check(!fault && (!query || css > 1 / 3), `${width}x${height}: the canvas is the largest within the budget, scaled (${fault || css})`);
  check(open.target * css >= 44, `${width}x${height}: a finger's touch target is at least 44 CSS px (${open.target * css})`);
  console.log(`${width}x${height} x3: a text line is ${(open.line * css).toFixed(1)} CSS px, the box ${(open.boxw * css).toFixed(0)} x ${(open.boxh * css).toFixed(0)} CSS px`);
  check(open.line * css >= 16, `${width}x${height}: a line of the box's text is at least 16 CSS px (${open.line * css})`);

  // A swipe up on the text.
  const was = await state(page);
  const body = await find(22);
  if (body) {
    const from = await toPage(body);
    await touch('touchStart', from);
    await frames();
    for (let i = 1; i <= 8; i++) {
      await touch('touchMove', { x: from.x, y: from.y - 8 * i });
      await page.waitForTimeout(20);
    }
    await frames();
    await touch('touchEnd');
    await frames();
    const after = await state(page);
    check(after.scroll > was.scroll && after.boxx === was.boxx && after.boxy === was.boxy,
      `${width}x${height}: a swipe on the text scrolls it and leaves the box (${JSON.stringify([was, after])})`);
    // The wheel over the box.
    await page.mouse.move(from.x, from.y);
    await page.mouse.wheel(0, 100);
    await frames();
    check((await state(page)).scroll > after.scroll, `${width}x${height}: the wheel scrolls the text`);
    // The arrows and the knob under a finger 21 CSS px right of and below
    // (above, for the up arrow) the middle of each: the arrows scroll while
    // held, and the column between them grabs the knob, which then follows
    // the finger to the top of the track (the text's top: scroll 0).
    const box = await state(page), z = box.line / 24, off = Math.floor(21 / css);
    const column = box.boxx + 339 * z;
    const hold = async (at, what) => {
      const before = (await state(page)).scroll;
      await touch('touchStart', await toPage(at));
      await frames(8);
      await touch('touchEnd');
      await frames();
      return [before, (await state(page)).scroll, what];
    };
    const [d0, d1] = await hold({ x: column + off, y: box.boxy + 170 * z + off }, 'down');
    check(d1 > d0, `${width}x${height}: a finger 21 CSS px off the down arrow scrolls down (${d0} -> ${d1})`);
    const [u0, u1] = await hold({ x: column + off, y: box.boxy + 23 * z - off }, 'up');
    check(u1 < u0, `${width}x${height}: a finger 21 CSS px off the up arrow scrolls up (${u0} -> ${u1})`);
    const mid = { x: column + off, y: box.boxy + Math.floor((23 + 170) * z / 2) + off };
    const k0 = (await state(page)).scroll;
    await touch('touchStart', await toPage(mid));
    await frames();
    await touch('touchMove', await toPage({ x: mid.x, y: box.boxy + 42 * z }));
    await frames();
    await touch('touchEnd');
    await frames();
    const k1 = (await state(page)).scroll;
    check(k0 > 0 && k1 === 0, `${width}x${height}: a finger 21 CSS px off the column's middle grabs the knob (${k0} -> ${k1})`);

    // The close button's touch target is 44 CSS px square: a tap 20 CSS px
    // right of and below its middle (outside the button drawn) closes the box.
    const close = await find(21);
    if (close) {
      const c = await toPage(close), at = { x: c.x + 20, y: c.y + 20 };
      await touch('touchStart', at);
      await frames();
      await touch('touchEnd');
      await waitFor(page, 'the box to close', async () => (await state(page)).box === 0, 5000);
    } else failures.push(`${width}x${height}: the close button is drawn`);
  } else failures.push(`${width}x${height}: the box body is drawn`);
  check(page.errors.length === 0, 'no errors in the console: ' + page.errors.join(' | '));
  await context.close();
}
await finish(browser, 'the box under a finger');
