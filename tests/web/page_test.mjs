// The page as a visitor meets it, each case on a server of its own
// (serve.py): a missing or wrongly served file, a file:// address, a
// browser without WebAssembly SIMD and one without JavaScript each get
// their sentence or the fallback plays; the page starts under a strict
// Content-Security-Policy, from the keyboard, and again offline once
// visited; its buttons take Enter and Space; the end screen's words fit
// how the show ended. Screenshots go to OUT_DIR.
//   node page_test.mjs PAGE_DIR OUT_DIR
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { fileURLToPath } from 'node:url';
import { check, deadline, finish, firstLoud, heard, launch, openPage, state, waitFor } from './common.mjs';

const [pageDir, outDir] = process.argv.slice(2);
const policy = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'";

// A server of build-web/ with serve.py's options; ended when the test ends.
const servers = [];
process.on('exit', () => { for (const s of servers) s.kill(); });
async function serve(...options) {
  const server = spawn('python3', [fileURLToPath(new URL('serve.py', import.meta.url)), pageDir, ...options],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  servers.push(server);
  const [port] = await once(server.stdout, 'data');
  return `http://127.0.0.1:${String(port).trim()}/`;
}

const loaded = (page) => page.waitForFunction(() => typeof Module !== 'undefined' && Module.calledRun);
const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true };

deadline(400, 'the page');
const browser = await launch();

// ---- failures: one sentence saying what to do, and no show behind it
for (const [what, shotName, options, address, sentence] of [
  ['index.wasm missing', 'missing-wasm', ['--hide', 'index.wasm'], '', /index\.wasm is missing on the server: copy/],
  ['index.js served as an image', 'misserved-js', ['--type', 'index.js=image/png'], '', /sends index\.js as something else \(image\/png\)/],
  ['a file:// address', 'file-address', null, `file://${pageDir}/index.html`, /cannot start from a file .* web server/],
]) {
  const url = options ? await serve(...options) : address;
  const { context, page } = await openPage(browser, phone);
  await page.goto(url);
  const said = await page.waitForSelector('#trouble:not([hidden])', { timeout: 10000 }).catch(() => null);
  const text = said ? await said.textContent() : '';
  check(sentence.test(text), `${what}: the page says what to do ("${text}")`);
  check(!(await page.isVisible('#go')), `${what}: the page no longer offers to start`);
  await page.mouse.click(100, 400);
  await page.waitForTimeout(300);
  check(await page.isVisible('#trouble'), `${what}: a click leaves the sentence shown`);
  await page.screenshot({ path: `${outDir}/failure-${shotName}.png` });
  await context.close();
}

// ---- JavaScript switched off
{
  const url = await serve();
  const { context, page } = await openPage(browser, { javaScriptEnabled: false });
  await page.goto(url);
  check(/plays in JavaScript, which is switched off here/.test(await page.innerText('body')),
    'without JavaScript the page says the disk needs it');
  await context.close();
}

// ---- under the policy header: page basics, the keyboard, the end words, then offline
{
  const url = await serve('--csp', policy);
  const { context, page } = await openPage(browser, { viewport: { width: 800, height: 600 } });
  await page.addInitScript(() => {
    window.violations = [];
    document.addEventListener('securitypolicyviolation', (e) => window.violations.push(e.violatedDirective + ' ' + e.blockedURI));
  });
  await page.goto(url);
  await loaded(page);
  const head = await page.evaluate(async () => {
    const manifest = await (await fetch(document.querySelector('link[rel=manifest]').href)).json();
    const icon = await fetch(document.querySelector('link[rel=icon]').href);
    return {
      description: document.querySelector('meta[name=description]').content,
      viewport: document.querySelector('meta[name=viewport]').content,
      icons: manifest.icons.map((i) => i.sizes), iconType: icon.headers.get('Content-Type'),
      focus: document.activeElement.id,
    };
  });
  check(head.description.length > 40, 'the page has a description');
  check(!/user-scalable|maximum-scale/.test(head.viewport), `pinch zoom is allowed (${head.viewport})`);
  check(head.icons.includes('192x192') && head.icons.includes('512x512') && head.iconType === 'image/png',
    `the manifest names the icons and the favicon is one (${JSON.stringify(head)})`);
  check(head.focus === 'go', 'the start button has the focus');

  // Enter on the start button starts the show.
  await page.keyboard.press('Enter');
  await waitFor(page, 'the show under the policy', async () => (await state(page)).part === 1, 10000);
  await page.waitForTimeout(500);
  check((await state(page)).paused === 0, 'the Enter that started the show did not pause it');

  // Escape in the intro, then "play again" by each key a button takes.
  for (const key of ['Enter', 'Space']) {
    await page.keyboard.press('Escape');
    await waitFor(page, 'the end screen', () => page.isVisible('#end'), 5000);
    const words = await page.textContent('#farewell');
    check(!/sun has set/.test(words) && /before the flowers grew/.test(words),
      `the end words fit an Escape in the intro ("${words}")`);
    const ring = await page.evaluate(() => {
      const b = document.activeElement, s = getComputedStyle(b);
      return { id: b.id, ring: b.matches(':focus-visible') && s.outlineStyle !== 'none' && parseFloat(s.outlineWidth) >= 2 };
    });
    check(ring.id === 'again' && ring.ring, `"play again" has the focus and a visible ring (${JSON.stringify(ring)})`);
    if (key === 'Enter') await page.screenshot({ path: `${outDir}/end-escape.png` });
    await page.keyboard.press(key);
    await waitFor(page, `a new show after ${key} on "play again"`,
      async () => (await state(page)).part === 1 && !(await page.isVisible('#end')), 5000);
    await page.waitForTimeout(300);
    const s = await state(page);
    check(s.paused === 0 && s.volume === 16, `${key} on "play again" reaches only the button (${JSON.stringify(s)})`);
  }
  const violations = await page.evaluate(() => window.violations);
  check(violations.length === 0, 'nothing breaks the policy: ' + violations.join(' | '));
  check(page.errors.length === 0, 'no errors in the console under the policy: ' + page.errors.join(' | '));

  // Offline once visited: the kept files open the page and the show starts.
  check(await page.evaluate(() => Promise.race([
    navigator.serviceWorker.ready.then(() => true),
    new Promise((done) => setTimeout(() => done(false), 5000)),
  ])), 'the page keeps its files (a service worker is ready)');
  await context.setOffline(true);
  await page.reload();
  await loaded(page);
  check(!(await page.isVisible('#trouble')), 'offline the page has no complaint');
  await page.click('#go');
  await waitFor(page, 'the show offline', async () => (await state(page)).part === 1, 10000);
  await context.close();
}

// ---- a phone: no word of keys, the control bar, the lock screen's media
// controls naming the tune that plays
{
  const url = await serve();
  const { context, page } = await openPage(browser, phone);
  await page.goto(url);
  await loaded(page);
  check(!(await page.isVisible('#keys')), 'a phone is not told about keys');
  check(!(await page.isVisible('#bar')), 'the control bar waits for the show');
  await page.tap('#go');
  await waitFor(page, 'the show on a phone', async () => (await state(page)).part === 1, 10000);
  await page.waitForTimeout(500);
  const bar = await page.evaluate(() => [...document.querySelectorAll('#bar button')].map((b) => {
    const r = b.getBoundingClientRect();
    return { w: r.width, h: r.height, bottom: innerHeight - r.bottom };
  }));
  check(bar.length === 5 && bar.every((b) => b.w >= 44 && b.h >= 44 && b.bottom >= 0 && b.bottom < 100),
    `the control bar shows five touch-sized buttons at the bottom (${JSON.stringify(bar)})`);
  await page.screenshot({ path: `${outDir}/control-bar-390x844.png` });
  const media = () => page.evaluate(() => {
    const m = navigator.mediaSession.metadata;
    return { title: m && m.title, artist: m && m.artist, state: navigator.mediaSession.playbackState };
  });
  for (const [button, field, value] of [['#bar-pause', 'paused', 1], ['#bar-pause', 'paused', 0],
    ['#bar-down', 'volume', 15], ['#bar-up', 'volume', 16]]) {
    await page.tap(button);
    await page.waitForTimeout(200);
    const s = await state(page);
    check(s[field] === value, `${button} sets ${field} to ${value} (${s[field]})`);
    if (field === 'paused') check((await media()).state === (value ? 'paused' : 'playing'), 'the media controls follow the pause');
  }
  // Into the garden; the next tune from the lock screen is the next petal's.
  await page.evaluate(() => Module._florisong_test_skip(10000));
  await waitFor(page, 'the garden', async () => (await state(page)).part === 7, 60000);
  await page.evaluate(() => Module._florisong_test_skip(0));
  for (const [action, tune] of [['nexttrack', 1], ['nexttrack', 2], ['previoustrack', 1]]) {
    await page.evaluate((a) => Module._florisong_step_tune(a === 'nexttrack' ? 1 : -1), action);
    await page.waitForTimeout(300);
    const [s, m] = [await state(page), await media()];
    check(s.tune === tune && m.title && s.caption.includes(`"${m.title}"`) && m.artist,
      `${action} plays tune ${tune} and the media controls name it (${s.tune}, "${s.caption}", ${JSON.stringify(m)})`);
  }
  await page.tap('#bar-end');
  await waitFor(page, 'the end screen from the bar', () => page.isVisible('#end'), 5000);
  check(/left the garden/.test(await page.textContent('#farewell')), 'the end words fit an end in the garden');
  check(!(await page.isVisible('#bar')), 'the control bar goes with the show');
  await context.close();
}

// ---- the build a browser runs: SIMD where it is switched on, the second
// build where it is not, and both play
for (const [what, args, program] of [
  ['with SIMD', [], 'index.js'],
  ['without SIMD', ['--js-flags=--no-enable-sse4-1 --no-enable-ssse3 --no-enable-sse3'], 'index-nosimd.js'],
]) {
  const other = args.length ? await launch(args) : browser;
  const url = await serve();
  const { context, page } = await openPage(other, { viewport: { width: 640, height: 480 } }, { sound: true });
  const scripts = [];
  page.on('request', (r) => { if (r.url().endsWith('.js') && !r.url().endsWith('page.js')) scripts.push(r.url().split('/').pop()); });
  await page.goto(url);
  await loaded(page);
  await page.click('#go');
  await waitFor(page, `the show ${what}`, async () => (await state(page)).part === 1, 10000);
  await page.waitForTimeout(1500);
  const sound = await heard(page);
  check(scripts.join() === program, `${what} the page loads ${program} (${scripts})`);
  check(firstLoud(sound) >= 0, `${what} the show sounds (${sound.length} samples)`);
  check(page.errors.length === 0, `no errors ${what}: ` + page.errors.join(' | '));
  await context.close();
  if (other !== browser) await other.close();
}

await finish(browser, 'the page');
