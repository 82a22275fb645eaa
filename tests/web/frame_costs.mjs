// What a frame of the page costs at large device sizes, in Debian's
// headless Chromium: a measurement to rerun, not a test (the figures
// depend on the machine and its load).
//   node frame_costs.mjs URL [SECONDS [BUDGET...]]
// At 1920 x 1080 CSS px x 2 (3840 x 2160 device pixels) and at a
// 390 x 844 phone x 3 (1170 x 2532), once for each BUDGET of render pixels
// given (?budget=N; 0 renders every device pixel) or else with the page's
// own budget, the page runs with ?stats into the
// garden (the intro run ahead), then SECONDS (default 16) of garden with
// a petal plucked, a text box opened and the pointer moving. Prints, over
// the garden's 2 s windows: the render size and its scale (render pixels
// per device pixel), frames drawn a second, the mean frame and its
// parts (compositor, conversion to canvas pixels, putImageData), the
// largest frame, the share of pixels pushed, and the main thread's busy
// share with the part outside the page's script (the browser's style,
// paint and composite work); then, from a 3 s trace, what the browser's
// own work on the canvas costs per display frame: the copy of the canvas
// it hands its compositor (Canvas2DResourceProvider::ProduceCanvasResource,
// on the main thread) and its compositor threads. Last, a table of the
// sizes and budgets side by side.
import * as common from './common.mjs';
import { launch, openPage } from './common.mjs';

const [url, secondsArg, ...budgetArgs] = process.argv.slice(2);
const seconds = Number(secondsArg || 16);
const budgets = budgetArgs.length ? budgetArgs.map(Number) : [null];  // null: the page's own

const sizes = [
  { name: '3840x2160 (1920x1080 at x2)', viewport: { width: 1920, height: 1080 }, deviceScaleFactor: 2 },
  { name: '1170x2532 (390x844 at x3)', viewport: { width: 390, height: 844 }, deviceScaleFactor: 3,
    hasTouch: true, isMobile: true },
];

// "frames at WxH, scale K, scene part P: N drawn, F a second, M ms mean
// (compositor A, conversion B, putImageData C), X ms max, S% of the pixels
// pushed"
const statsLine = /frames at (\d+)x(\d+), scale ([\d.]+), scene part (\d+): (\d+) drawn, ([\d.]+) a second, ([\d.]+) ms mean \(compositor ([\d.]+), conversion ([\d.]+), putImageData ([\d.]+)\), ([\d.]+) ms max, (\d+)% of the pixels pushed/;

async function measure(size, budget) {
  const browser = await launch();
  const { context, page } = await openPage(browser, size);
  const windows = [];
  let recording = false;
  page.on('console', (m) => {
    const v = statsLine.exec(m.text());
    if (v && recording) windows.push(v.slice(1).map(Number));
  });
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const metrics = async () => {
    const all = (await cdp.send('Performance.getMetrics')).metrics;
    return Object.fromEntries(all.map((m) => [m.name, m.value]));
  };
  const state = () => common.state(page);
  const press = (p) => (size.hasTouch ? page.touchscreen.tap(p.x, p.y) : page.mouse.click(p.x, p.y));

  await page.goto(url + '?stats' + (budget === null ? '' : '&budget=' + budget));
  await page.waitForFunction(() => typeof Module !== 'undefined' && Module.calledRun);
  await press({ x: size.viewport.width / 2, y: size.viewport.height / 2 });
  await common.waitFor(page, 'the first part', async () => (await state()).part === 1);
  await page.evaluate(() => Module._florisong_test_skip(10000));
  await common.waitFor(page, 'the garden', async () => (await state()).part === 7, 120000);
  await page.evaluate(() => Module._florisong_test_skip(0));
  await page.waitForTimeout(2500);  // the window that held run-ahead frames is printed

  recording = true;
  const start = await metrics(), startWall = Date.now();
  const rafs = page.evaluate((ms) => new Promise((done) => {
    let n = 0;
    const end = performance.now() + ms;
    const next = () => (performance.now() < end ? (n++, requestAnimationFrame(next)) : done(n));
    requestAnimationFrame(next);
  }), seconds * 1000);
  // The listener plays: a tune petal, a text petal, the pointer over the
  // garden and the box, a scroll of the box.
  for (const id of [2, 9]) {
    const at = await common.find(page, id);
    if (at) await press(await common.toPage(page, at));
    await page.waitForTimeout(1000);
  }
  const w = size.viewport.width, h = size.viewport.height;
  for (let i = 0; i < (seconds - 2) * 4; i++) {
    const t = i / ((seconds - 2) * 4);
    await page.mouse.move(w * (0.2 + 0.6 * t), h * (0.3 + 0.3 * Math.sin(t * 6.3)));
    if (i % 8 === 4) await page.mouse.wheel(0, 60);
    await page.waitForTimeout(250);
  }
  const displayFrames = await rafs;
  const end = await metrics(), wall = (Date.now() - startWall) / 1000;
  recording = false;
  const traced = await trace(cdp, page, 3000);
  const s = await state();
  await browser.close();

  const garden = windows.filter((v) => v[3] === 7);
  const frames = garden.reduce((a, v) => a + v[4], 0);
  const mean = (k) => garden.reduce((a, v) => a + v[k] * v[4], 0) / frames;
  const busy = (end.TaskDuration - start.TaskDuration) / wall;
  const script = (end.ScriptDuration - start.ScriptDuration) / wall;
  return {
    size: size.name, budget, screen: garden.length ? `${garden[0][0]}x${garden[0][1]}` : '?',
    renderPixels: garden.length ? garden[0][0] * garden[0][1] : NaN, scale: mean(2), windows: garden.length,
    drawnPerSecond: mean(5), meanMs: mean(6), compositorMs: mean(7), conversionMs: mean(8), putMs: mean(9),
    maxMs: Math.max(...garden.map((v) => v[10])), pushedPercent: mean(11),
    displayFramesPerSecond: displayFrames / seconds, mainBusyPercent: 100 * busy,
    outsideScriptPercent: 100 * (busy - script), box: s.box, errors: page.errors.length, traced,
  };
}

// Sums of the trace's slices by thread and name over ms, per display frame.
async function trace(cdp, page, ms) {
  const events = [];
  cdp.on('Tracing.dataCollected', (d) => events.push(...d.value));
  const complete = new Promise((done) => cdp.once('Tracing.tracingComplete', done));
  await cdp.send('Tracing.start', { categories: 'toplevel,blink,cc,viz', transferMode: 'ReportEvents' });
  const displayFrames = await page.evaluate((span) => new Promise((done) => {
    let n = 0;
    const end = performance.now() + span;
    const next = () => (performance.now() < end ? (n++, requestAnimationFrame(next)) : done(n));
    requestAnimationFrame(next);
  }), ms);
  await cdp.send('Tracing.end');
  await complete;
  const threads = {};
  for (const e of events) if (e.ph === 'M' && e.name === 'thread_name') threads[`${e.pid}:${e.tid}`] = e.args.name;
  const sum = (thread, name) => events.filter((e) => e.ph === 'X' && e.name === name &&
    threads[`${e.pid}:${e.tid}`] === thread).reduce((a, e) => a + (e.dur || 0) / 1000, 0) / displayFrames;
  return {
    canvasCopy: sum('CrRendererMain', 'Canvas2DResourceProvider::ProduceCanvasResource'),
    frameCallbacks: sum('CrRendererMain', 'FrameRequestCallbackCollection::ExecuteFrameCallbacks'),
    compositorThreads: sum('Compositor', 'ThreadControllerImpl::RunTask') +
      sum('VizCompositorThread', 'ThreadControllerImpl::RunTask'),
  };
}

const f = (v, d = 2) => (Number.isFinite(v) ? v.toFixed(d) : '?');
const budgetName = (b) => (b === null ? "the page's budget" : b > 0 ? `budget ${b}` : 'no budget');
const table = [];
for (const budget of budgets) {
  for (const size of sizes) {
    const r = await measure(size, budget);
    table.push(r);
    console.log(`${r.size}, ${budgetName(budget)}: the show at ${r.screen} (scale ${f(r.scale, 3)}, ` +
      `${f(r.renderPixels / 1e6)} million pixels), ${r.windows} windows of 2 s in the garden (box ${r.box ? 'open' : 'closed'})`);
    console.log(`  ${f(r.drawnPerSecond, 1)} frames drawn a second (${f(r.displayFramesPerSecond, 1)} display frames), ` +
      `mean frame ${f(r.meanMs)} ms: compositor ${f(r.compositorMs)}, conversion ${f(r.conversionMs)}, ` +
      `putImageData ${f(r.putMs)}; largest ${f(r.maxMs, 1)} ms; ${f(r.pushedPercent, 0)}% of the pixels pushed`);
    console.log(`  main thread busy ${f(r.mainBusyPercent, 0)}% of the time, ${f(r.outsideScriptPercent, 0)}% outside the page's script` +
      (r.errors ? `; ${r.errors} page errors` : ''));
    const t = r.traced;
    console.log(`  traced, per display frame: the page's frame callback ${f(t.frameCallbacks)} ms, the browser's ` +
      `copy of the canvas ${f(t.canvasCopy)} ms (main thread), its compositor threads ${f(t.compositorThreads)} ms`);
  }
}
console.log('\nsize                         budget     render      scale  frames/s  mean ms');
for (const r of table) {
  console.log(`${r.size.padEnd(28)} ${String(r.budget === null ? 'page' : r.budget).padEnd(10)} ` +
    `${r.screen.padEnd(11)} ${f(r.scale, 3).padEnd(6)} ${f(r.drawnPerSecond, 1).padStart(8)} ${f(r.meanMs).padStart(8)}`);
}
