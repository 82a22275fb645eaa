// The AudioWorklet half of the player: plays the blocks of stereo floats the
// page renders and posts, in order, and says which block it has started
// (so the page renders the next and knows what is heard). Silence when it
// runs dry or is paused.
class QblQueue extends AudioWorkletProcessor {
  constructor() {
    super();
    this.blocks = [];  // {id, left, right}
    this.at = 0;       // frames of blocks[0] already played
    this.paused = true;
    this.port.onmessage = ({ data }) => {
      if (data.type === 'block') {
        this.blocks.push(data);
        this.port.postMessage({ type: 'queued', id: data.id });
      } else if (data.type === 'flush') {
        this.blocks = [];
        this.at = 0;
        this.port.postMessage({ type: 'flushed', id: data.id });
      } else if (data.type === 'pause') {
        this.paused = data.paused;
      }
    };
  }

  process(inputs, outputs) {
    const [left, right = left] = outputs[0];
    let i = 0;
    while (!this.paused && i < left.length && this.blocks.length) {
      const b = this.blocks[0];
      if (this.at === 0) this.port.postMessage({ type: 'started', id: b.id });
      const n = Math.min(left.length - i, b.left.length - this.at);
      left.set(b.left.subarray(this.at, this.at + n), i);
      right.set(b.right.subarray(this.at, this.at + n), i);
      i += n;
      this.at += n;
      if (this.at === b.left.length) {
        this.blocks.shift();
        this.at = 0;
      }
    }
    left.fill(0, i);
    right.fill(0, i);
    return true;
  }
}

registerProcessor('qbl-queue', QblQueue);
