// Frames between the application and the host, in both directions: a 9-byte header (kind, then
// the request number and the payload length as big-endian 32-bit integers) and the payload.
// The engine does not echo request ids, so the request number pairs each answer with its
// request; requests may be answered out of order.

export const FrameKind = Object.freeze({
  Request: 1, // application -> host: one CBOR RPC request
  Answer: 2, // host -> application: the CBOR answer to request `number`
  Notification: 3, // host -> application: one CBOR live-query message
  Ready: 4, // host -> application: the store is open
  OpenFailed: 5, // host -> application: the store could not be opened; payload is UTF-8 text
});

const HEADER = 9;

export function frame(kind, number, payload) {
  const header = Buffer.alloc(HEADER);
  header[0] = kind;
  header.writeUInt32BE(number >>> 0, 1);
  header.writeUInt32BE(payload.length, 5);
  return Buffer.concat([header, payload]);
}

// Cuts a byte stream into frames and hands each to `onFrame(kind, number, payload)`.
export class FrameReader {
  #pending = [];
  #size = 0;
  #onFrame;

  constructor(onFrame) {
    this.#onFrame = onFrame;
  }

  push(chunk) {
    this.#pending.push(chunk);
    this.#size += chunk.length;
    if (this.#size < HEADER) return;
    let buffer = this.#pending.length === 1 ? this.#pending[0] : Buffer.concat(this.#pending);
    let at = 0;
    while (buffer.length - at >= HEADER) {
      const kind = buffer[at];
      const number = buffer.readUInt32BE(at + 1);
      const length = buffer.readUInt32BE(at + 5);
      if (buffer.length - at - HEADER < length) break;
      const payload = buffer.subarray(at + HEADER, at + HEADER + length);
      at += HEADER + length;
      this.#onFrame(kind, number, payload);
    }
    buffer = buffer.subarray(at);
    this.#pending = buffer.length ? [buffer] : [];
    this.#size = buffer.length;
  }
}
