// Frames between the application and the host, in both directions: a 13-byte header (kind, then
// the store, the request number and the payload length as big-endian 32-bit integers) and the
// payload. One host serves several stores, each opened by the application under a number of its
// choosing. The engine does not echo request ids, so the request number pairs each answer with
// its request; requests may be answered out of order.

export const FrameKind = Object.freeze({
  Request: 1, // application -> host: one CBOR RPC request to `store`
  Answer: 2, // host -> application: the CBOR answer to request `number` of `store`
  Notification: 3, // host -> application: one CBOR live-query message of `store`
  Ready: 4, // host -> application: `store` is open
  OpenFailed: 5, // host -> application: `store` could not be opened; payload is UTF-8 text
  Open: 6, // application -> host: open `store`; payload is the store's address in UTF-8
  Close: 7, // application -> host: close `store` once its requests have settled
  Closed: 8, // host -> application: `store` is closed and its files are free
});

export const HEADER = 13;

export function frame(kind, store, number, payload) {
  const header = Buffer.alloc(HEADER);
  header[0] = kind;
  header.writeUInt32BE(store >>> 0, 1);
  header.writeUInt32BE(number >>> 0, 5);
  header.writeUInt32BE(payload.length, 9);
  return Buffer.concat([header, payload]);
}

// Cuts a byte stream into frames and hands each to `onFrame(kind, store, number, payload)`. A
// large frame arrives in many chunks: they are joined once, when the whole frame is there.
export class FrameReader {
  #pending = [];
  #size = 0;
  #needed = HEADER; // bytes the frame at the front takes, once its header is known
  #onFrame;

  constructor(onFrame) {
    this.#onFrame = onFrame;
  }

  push(chunk) {
    this.#pending.push(chunk);
    this.#size += chunk.length;
    if (this.#size < this.#needed) return;
    if (this.#needed === HEADER) {
      const front = this.#pending.length === 1 ? this.#pending[0] : Buffer.concat(this.#pending);
      this.#pending = [front];
      this.#needed = HEADER + front.readUInt32BE(9);
      if (this.#size < this.#needed) return;
    }
    let buffer = this.#pending.length === 1 ? this.#pending[0] : Buffer.concat(this.#pending);
    let at = 0;
    while (buffer.length - at >= HEADER) {
      const kind = buffer[at];
      const store = buffer.readUInt32BE(at + 1);
      const number = buffer.readUInt32BE(at + 5);
      const length = buffer.readUInt32BE(at + 9);
      if (buffer.length - at - HEADER < length) break;
      const payload = buffer.subarray(at + HEADER, at + HEADER + length);
      at += HEADER + length;
      this.#onFrame(kind, store, number, payload);
    }
    buffer = buffer.subarray(at);
    this.#pending = buffer.length ? [buffer] : [];
    this.#size = buffer.length;
    this.#needed = buffer.length >= HEADER ? HEADER + buffer.readUInt32BE(9) : HEADER;
  }
}
