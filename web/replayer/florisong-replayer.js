// The replayer for web pages: the WebAssembly build of the same C library
// the desktop links, rendering on the page's thread, and an AudioWorklet
// that plays what it renders. One import is all a page needs:
//
//   import { QblPlayer } from './florisong-replayer.js';
//   const player = await QblPlayer.create();          // its own AudioContext
//   player.load(new Uint8Array(await (await fetch('song.qbl')).arrayBuffer()));
//   player.addEventListener('status', (e) => show(e.detail.position, e.detail.row));
//   await player.play();  // from a click: browsers start sound only then
//
// load(bytes) throws an Error with the replayer's message ("Invalid
// file."); seek(seconds) goes on from there with the same samples as
// playing up to there; pause() stops, play() goes on. A 'status' event
// (detail: seconds, subsong, position, row, tick, tempo, songEnd, frames,
// channels [{note, period, level}]) comes as each rendered block starts to
// sound.
import createReplayer from './qbl_replayer.js';

const here = new URL('.', import.meta.url);
const blockFrames = 4096;

export class QblPlayer extends EventTarget {
  // context: an AudioContext (or OfflineAudioContext) to play into; a new
  // AudioContext when none is given. ahead: seconds rendered ahead of what
  // is heard.
  static async create({ context = new AudioContext(), ahead = 0.5 } = {}) {
    const [wasm] = await Promise.all([
      createReplayer({ locateFile: (f) => new URL(f, here).href }),
      context.audioWorklet.addModule(new URL('qbl-worklet.js', here).href),
    ]);
    return new QblPlayer(wasm, context, ahead);
  }

  constructor(wasm, context, ahead) {
    super();
    this.wasm = wasm;
    this.context = context;
    this.ahead = Math.max(1, Math.ceil((ahead * context.sampleRate) / blockFrames));
    this.node = new AudioWorkletNode(context, 'qbl-queue', { outputChannelCount: [2] });
    this.node.connect(context.destination);
    this.tune = 0;
    this.nextId = 0;
    this.inFlight = new Map();  // block id -> status when it was rendered
    this.acks = new Map();      // message id -> resolve
    this.playing = false;
    this.rendered = 0;          // sample frames rendered since the start or the seek
    const bytes = 8 * blockFrames;
    this.left = wasm._malloc(bytes / 2);
    this.right = wasm._malloc(bytes / 2);
    this.status = wasm._malloc(4 * (8 + 3 * 16));
    this.node.port.onmessage = ({ data }) => this.heard(data);
  }

  // The replayer's last error as an exception.
  fail() {
    throw new Error(this.wasm.UTF8ToString(this.wasm._qbl_GetLastErrorMessage()));
  }

  load(bytes) {
    const w = this.wasm;
    const image = w._malloc(Math.max(1, bytes.length));
    w.HEAPU8.set(bytes, image);
    const tune = w._qbl_reset(image, bytes.length, 4, this.context.sampleRate, 0);
    w._free(image);
    if (!tune) this.fail();
    this.flush();
    if (this.tune) w._qbl_FreeTune(this.tune);
    this.tune = tune;
    this.rendered = 0;
  }

  // Resolves once the worklet holds the first blocks, so that nothing
  // rendered is missed (an OfflineAudioContext may start right after).
  async play() {
    if (!this.tune) throw new Error('No tune loaded');
    this.playing = true;
    this.node.port.postMessage({ type: 'pause', paused: false });
    if (this.context.state === 'suspended' && this.context.resume) await this.context.resume().catch(() => {});
    await this.fill();
  }

  pause() {
    this.playing = false;
    this.rendered = 0;          // sample frames rendered since the start or the seek
    this.node.port.postMessage({ type: 'pause', paused: true });
  }

  async seek(seconds) {
    if (!this.tune) throw new Error('No tune loaded');
    await this.flush();
    if (!this.wasm._qbl_SeekTime(this.tune, seconds)) this.fail();
    this.rendered = Math.floor(seconds * this.context.sampleRate);
    if (this.playing) await this.fill();
  }

  // Drops the blocks not yet heard.
  flush() {
    this.inFlight.clear();
    return this.send({ type: 'flush' });
  }

  // Posts a message and resolves when the worklet answers it.
  send(message) {
    const id = this.nextId++;
    return new Promise((resolve) => {
      this.acks.set(id, resolve);
      this.node.port.postMessage({ ...message, id });
    });
  }

  async fill() {
    const waits = [];
    while (this.tune && this.inFlight.size < this.ahead) waits.push(this.renderBlock());
    await Promise.all(waits);
  }

  renderBlock() {
    const w = this.wasm;
    if (w._qbl_RenderFloatPlanar(this.tune, this.left, this.right, blockFrames) < 0) this.fail();
    const left = w.HEAPF32.slice(this.left >> 2, (this.left >> 2) + blockFrames);
    const right = w.HEAPF32.slice(this.right >> 2, (this.right >> 2) + blockFrames);
    w._qbl_GetStatus(this.tune, this.status);
    const id = this.nextId;  // the id send() gives the block
    this.inFlight.set(id, { seconds: this.rendered / this.context.sampleRate, ...this.readStatus() });
    this.rendered += blockFrames;
    return this.send({ type: 'block', left, right });
  }

  readStatus() {
    const s = this.wasm.HEAP32.subarray(this.status >> 2, (this.status >> 2) + 8 + 3 * 16);
    const channels = [];
    for (let c = 0; c < s[7]; c++) channels.push({ note: s[8 + 3 * c], period: s[9 + 3 * c], level: s[10 + 3 * c] });
    return {
      subsong: s[0], position: s[1], row: s[2], tick: s[3], tempo: s[4],
      songEnd: s[5] !== 0, frames: s[6] >>> 0, channels,
    };
  }

  heard(data) {
    if (data.type === 'started') {
      const status = this.inFlight.get(data.id);
      if (!status) return;
      this.inFlight.delete(data.id);
      this.dispatchEvent(new CustomEvent('status', { detail: status }));
      if (this.playing) this.fill();
    } else {
      const resolve = this.acks.get(data.id);
      this.acks.delete(data.id);
      if (resolve) resolve();
    }
  }
}
