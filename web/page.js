// The page around the show: it checks that this browser and this server
// can run the disk before loading it, says in one sentence what to do when
// they cannot, starts the program on the listener's first click, tap or key
// (browsers allow sound only then), fits the show to the window within a
// budget of pixels, and keeps the page's own buttons working from the
// keyboard.
'use strict';

var query = new URLSearchParams(location.search);
var byId = function (id) { return document.getElementById(id); };
var startCard = byId('start'), endCard = byId('end');
var ready = false, started = false, failed = false;
// The program's scene parts the end card tells apart (scene_part).
var partGarden = 7, partSunset = 8;

// ---------------------------------------------------------------- failures

// Shows why the disk cannot play, on the start card, instead of a black page.
function fail(sentence) {
  if (failed) return;
  failed = true;
  byId('go').hidden = true;
  byId('keys').hidden = true;
  var trouble = byId('trouble');
  trouble.textContent = sentence;
  trouble.hidden = false;
  startCard.hidden = false;
  console.error(sentence);
}

var missing = function (name) {
  return 'The file ' + name + ' is missing on the server: copy all the files of the disk ' +
    'into one folder there, beside index.html, and reload.';
};
var misserved = function (name, type) {
  return 'The server sends ' + name + ' as something else' + (type ? ' (' + type + ')' : '') +
    ': put the file itself beside index.html on the server, and reload.';
};
var unreachable = function (name) {
  return 'The file ' + name + ' did not load: check the connection, and reload.';
};

// A module whose one function returns a 128-bit vector: it validates only
// where WebAssembly SIMD is switched on.
var simdProbe = new Uint8Array([
  0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,  // "\0asm", version 1
  0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7b,        // type: () -> v128
  0x03, 0x02, 0x01, 0x00,                          // one function of that type
  0x0a, 0x16, 0x01, 0x14, 0x00,                    // its body, no locals:
  0xfd, 0x0c, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // v128.const 0
  0x0b]);                                          // end

// Which build of the program this browser runs, or null (and the reason
// said) when none can run here.
function chooseBuild() {
  if (location.protocol === 'file:') {
    fail('The disk cannot start from a file on this computer: serve its folder from a web ' +
      'server (for example "python3 -m http.server" inside it) and open the address it gives.');
    return null;
  }
  if (typeof WebAssembly !== 'object' || !WebAssembly.validate) {
    fail('This browser cannot run WebAssembly, which the disk needs: open the page in a ' +
      'current browser.');
    return null;
  }
  return WebAssembly.validate(simdProbe) ? 'index' : 'index-nosimd';
}

// ---------------------------------------------------------------- loading

var build = chooseBuild();

// The program's settings, read by index.js when it loads.
var Module = {
  canvas: byId('canvas'),
  // Each buffer is 4096 samples (93 ms): three queued keep a tune change quick.
  SDL_numSimultaneouslyQueuedBuffers: 3,
  print: function (text) { console.log(text); },
  printErr: function (text) { console.warn(text); },
  onRuntimeInitialized: function () { ready = true; if (started) begin(); },
  onAbort: function () { fail('The disk stopped with an error: reload the page to try again.'); },
  // The page fetches the program itself, so that a missing or wrongly
  // served file is told apart from any other failure.
  instantiateWasm: function (imports, receive) {
    var name = build + '.wasm';
    fetch(name).then(function (answer) {
      if (!answer.ok) throw missing(name);
      return answer.arrayBuffer();
    }, function () { throw unreachable(name); }).then(function (bytes) {
      var head = new Uint8Array(bytes, 0, Math.min(4, bytes.byteLength));
      if (head.length < 4 || head[0] !== 0 || head[1] !== 0x61 || head[2] !== 0x73 || head[3] !== 0x6d)
        throw misserved(name);
      return WebAssembly.instantiate(bytes, imports);
    }).then(function (result) {
      receive(result.instance, result.module);
    }).catch(function (why) {
      fail(typeof why === 'string' ? why : 'The disk did not start here (' + why + '): reload, or try a current browser.');
    });
    return {};
  },
  // Called by the program when the show has ended: how tells how
  // (0 the sunset was over, 1 Escape or the window closed) and part the
  // scene part it ended in.
  florisongEnded: function (how, part) {
    byId('farewell').textContent = how === 0
      ? 'the sun has set. thank you for listening.'
      : part === partSunset ? 'you left as the sun went down. thank you for listening.'
      : part === partGarden ? 'you left the garden for now. it will be here when you come back.'
      : 'you left before the flowers grew. they will wait for you.';
    endCard.hidden = false;
    byId('bar').hidden = true;
    byId('again').focus();
  },
  // Called by the program when the tune or the pause changes.
  florisongNow: function (tune, paused, title, composer) { nowPlaying(tune, paused, title, composer); },
};

function loadProgram() {
  var name = build + '.js';
  var script = document.createElement('script');
  script.src = name;
  script.onerror = function () {
    fetch(name, { method: 'HEAD' }).then(function (answer) {
      fail(answer.ok ? misserved(name, answer.headers.get('Content-Type')) : missing(name));
    }, function () { fail(unreachable(name)); });
  };
  script.onload = function () {
    if (typeof Module.callMain !== 'function') {
      fetch(name, { method: 'HEAD' }).then(function (answer) {
        fail(misserved(name, answer.headers.get('Content-Type')));
      }, function () { fail(misserved(name)); });
    }
  };
  document.head.appendChild(script);
}

// ---------------------------------------------------------------- the show

// The canvas element itself takes the scaled size (not only its picture),
// so that pointer positions on it map onto the show's pixels.
function letterbox() {
  var c = Module.canvas, k = Math.min(innerWidth / c.width, innerHeight / c.height);
  var w = c.width * k, h = c.height * k;
  c.style.width = w + 'px';
  c.style.height = h + 'px';
  c.style.left = (innerWidth - w) / 2 + 'px';
  c.style.top = (innerHeight - h) / 2 + 'px';
}

// The most pixels the show renders a frame: a 1920 x 1080 screen's, so
// that one at x1 keeps every pixel. At 3840 x 2160 device pixels (8.3
// million) a frame cost 15 ms and the show fell behind its 45.5 frames a
// second; within this budget a frame measured 3.8 ms there and 3.5 ms on
// a phone at x3 (1170 x 2532), under the 8 and 4 ms they may take, where
// 2.5 million pixels took the phone to 3.9 ms.
// tests/web/frame_costs.sh measures budgets side by side; ?budget=N in the
// address sets another (0: none).
var renderBudget = 2073600;
var budget = query.has('budget') ? Number(query.get('budget')) : renderBudget;

// The size the show renders at: the window's device pixels, or where they
// are more than the budget, the largest size of the window's shape within
// it, which the browser scales up smoothly. scale is render pixels per
// device pixel, on each axis.
function renderSize() {
  var w = Math.round(innerWidth * devicePixelRatio), h = Math.round(innerHeight * devicePixelRatio);
  if (!(budget > 0) || w * h <= budget) return { w: w, h: h, scale: 1 };
  var s = Math.sqrt(budget / (w * h));
  return { w: Math.max(1, Math.floor(w * s)), h: Math.max(1, Math.floor(h * s)), scale: s };
}

// Text lines of 16 CSS pixels at least, whatever the screen's density and
// the scale (the layout's touch targets of 44 CSS pixels follow from it).
// Rounded up: at a scale of 0.842 on a phone at x3, 40.4 rounded to 40
// would make lines of 15.8 CSS pixels.
var textFloor = function (size) { return Math.ceil(16 * devicePixelRatio * size.scale); };

// A program that can lay itself out again fills the window at its render
// size (unless ?r asked for a fixed size); otherwise the show keeps the
// size it started at, scaled. The browser's SDL maps the pointer and
// touches by the canvas's size against the size it is shown at.
function fit() {
  if (Module._florisong_resize && !query.has('r')) {
    var size = renderSize(), c = Module.canvas;
    c.style.left = c.style.top = '0px';
    c.style.width = innerWidth + 'px';
    c.style.height = innerHeight + 'px';
    c.classList.toggle('scaled', size.scale < 1);
    Module._florisong_text_floor(textFloor(size));
    Module._florisong_resize(size.w, size.h);
  } else {
    letterbox();
  }
}
addEventListener('resize', function () { if (started && ready) fit(); });
addEventListener('orientationchange', function () { if (started && ready) fit(); });

function begin() {
  if (failed) return;
  if (query.has('stats')) Module._florisong_stats(1);
  // The show starts at the window's render size (?r=640x480 asks for a
  // fixed one, as -r does, and keeps the desktop's text); the program
  // raises sizes below 256 x 192 itself.
  var size = renderSize();
  if (!query.has('r')) Module._florisong_text_floor(textFloor(size));
  Module.callMain(['-w', '-r' + (query.get('r') || size.w + 'x' + size.h)]);
  fit();
  document.addEventListener('visibilitychange', function () {
    Module._florisong_hidden(document.hidden ? 1 : 0);
  });
  byId('bar').hidden = !touch;
  Module._florisong_finger(touch ? 1 : 0);
  Module.canvas.focus();
}

// ---------------------------------------------------------------- touch and media keys

// A device whose main pointer is a finger gets the control bar.
var touch = matchMedia('(hover: none) and (pointer: coarse)').matches;
// The keys the program takes from the page (florisong_key).
var keys = { enter: 0, space: 1, leftShift: 2, escape: 3 };
var press = function (sym) { return function () { Module._florisong_key(sym); Module.canvas.focus(); }; };
byId('bar-pause').addEventListener('click', press(keys.enter));
byId('bar-down').addEventListener('click', press(keys.leftShift));
byId('bar-up').addEventListener('click', press(keys.space));
byId('bar-end').addEventListener('click', press(keys.escape));
// Full screen only from within the tap itself (browsers refuse it later).
byId('bar-full').addEventListener('click', function () {
  if (document.fullscreenElement) document.exitFullscreen();
  else document.documentElement.requestFullscreen().catch(function () {});
});

// The playing tune's title and composer on the lock screen and in the
// notification, with play, pause and the next and previous tune.
var showPaused = false;
function nowPlaying(tune, paused, title, composer) {
  showPaused = !!paused;
  var label = paused ? 'play' : 'pause';
  byId('bar-pause').textContent = label;
  byId('bar-pause').setAttribute('aria-label', label);
  if (!('mediaSession' in navigator)) return;
  navigator.mediaSession.metadata = new MediaMetadata({
    title: title, artist: composer, album: 'florisong',
    artwork: [{ src: 'icon-192.png', sizes: '192x192', type: 'image/png' },
      { src: 'icon-512.png', sizes: '512x512', type: 'image/png' }],
  });
  navigator.mediaSession.playbackState = paused ? 'paused' : 'playing';
}
if ('mediaSession' in navigator) {
  var session = navigator.mediaSession;
  session.setActionHandler('play', function () { if (showPaused) Module._florisong_key(keys.enter); });
  session.setActionHandler('pause', function () { if (!showPaused) Module._florisong_key(keys.enter); });
  session.setActionHandler('nexttrack', function () { Module._florisong_step_tune(1); });
  session.setActionHandler('previoustrack', function () { Module._florisong_step_tune(-1); });
}

// The first click, tap or key starts the program, and with it the sound.
function start(event) {
  if (started || failed) return;
  started = true;
  event.preventDefault();
  startCard.hidden = true;
  if (ready) begin();
}

// The browser's SDL takes every key on the page and cancels what the key
// would do, so a focused button of the page's own would never see Enter or
// Space: once the show runs, keys meant for one are kept from the show and
// press it here.
var focusedButton = function () {
  var button = document.activeElement;
  return started && button && button.tagName === 'BUTTON' && !button.closest('[hidden]') ? button : null;
};
addEventListener('keydown', function (event) {
  var button = focusedButton();
  if (!button) return;
  event.stopPropagation();
  if (event.key === 'Enter' || event.key === ' ') {
    event.preventDefault();
    if (!event.repeat) button.click();
  }
}, true);
['keyup', 'keypress'].forEach(function (type) {
  addEventListener(type, function (event) { if (focusedButton()) event.stopPropagation(); }, true);
});

startCard.addEventListener('pointerdown', start);
byId('go').addEventListener('click', start);
document.addEventListener('keydown', start);

// The licences open over the start card without starting the show.
var licences = byId('licences'), licencesLink = byId('show-licences');
licencesLink.addEventListener('pointerdown', function (event) { event.stopPropagation(); });
licencesLink.addEventListener('click', function (event) {
  event.preventDefault();
  licences.hidden = false;
  byId('close-licences').focus();
});
licences.addEventListener('keydown', function (event) { event.stopPropagation(); });
byId('close-licences').addEventListener('click', function () { licences.hidden = true; });
// The program hears of each press whether a finger or a mouse made it,
// before the press itself (the browser's SDL takes touches and clicks later).
Module.canvas.addEventListener('pointerdown', function (event) {
  if (started && ready) Module._florisong_finger(event.pointerType === 'touch' ? 1 : 0);
}, true);
Module.canvas.addEventListener('contextmenu', function (event) { event.preventDefault(); });

byId('again').addEventListener('click', function () {
  endCard.hidden = true;
  byId('bar').hidden = !touch;
  Module._florisong_play_again();
  Module.canvas.focus();
});

if (build) {
  byId('go').focus();
  loadProgram();
  // Once visited, the disk opens without a connection.
  if ('serviceWorker' in navigator) navigator.serviceWorker.register('sw.js').catch(function () {});
}
