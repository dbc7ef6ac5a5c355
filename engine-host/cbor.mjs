// Just enough CBOR to route messages without decoding them: the extent of one data item, the
// entries of a top-level map, and the few small values the host writes itself.

const textDecoder = new TextDecoder("utf-8", { fatal: false });

// Reads the argument of the head at `pos`; returns [value, position after the head].
function readHead(buf, pos) {
  if (pos >= buf.length) throw new Error("truncated CBOR item");
  const info = buf[pos] & 0x1f;
  if (info < 24) return [info, pos + 1];
  const size = info === 24 ? 1 : info === 25 ? 2 : info === 26 ? 4 : info === 27 ? 8 : 0;
  if (size === 0) return [info === 31 ? -1 : Number.NaN, pos + 1];
  if (pos + 1 + size > buf.length) throw new Error("truncated CBOR head");
  let value = 0;
  for (let i = 0; i < size; i++) value = value * 256 + buf[pos + 1 + i];
  return [value, pos + 1 + size];
}

// The position just past the data item that starts at `pos`.
export function itemEnd(buf, pos, depth = 0) {
  if (depth > 512) throw new Error("CBOR nesting too deep");
  const major = buf[pos] >> 5;
  const [arg, next] = readHead(buf, pos);
  if (Number.isNaN(arg)) throw new Error("reserved CBOR head");
  switch (major) {
    case 0:
    case 1:
      return next;
    case 2:
    case 3:
      if (arg === -1) {
        let at = next;
        while (buf[at] !== 0xff) at = itemEnd(buf, at, depth + 1);
        return at + 1;
      }
      if (next + arg > buf.length) throw new Error("truncated CBOR string");
      return next + arg;
    case 4:
    case 5: {
      const items = major === 5 ? arg * 2 : arg;
      let at = next;
      if (arg === -1) {
        while (buf[at] !== 0xff) at = itemEnd(buf, at, depth + 1);
        return at + 1;
      }
      for (let i = 0; i < items; i++) at = itemEnd(buf, at, depth + 1);
      return at;
    }
    case 6:
      return itemEnd(buf, next, depth + 1);
    default:
      return next;
  }
}

// The entries of the map that makes up `buf`, each with its key as text (null for a key of
// another kind) and the byte ranges of key and value; null when `buf` is not a map.
export function mapEntries(buf) {
  if (buf.length === 0 || buf[0] >> 5 !== 5) return null;
  const [count, start] = readHead(buf, 0);
  const entries = [];
  let at = start;
  while (count === -1 ? buf[at] !== 0xff : entries.length < count) {
    const keyStart = at;
    const keyEnd = itemEnd(buf, keyStart);
    const valueEnd = itemEnd(buf, keyEnd);
    let key = null;
    if (buf[keyStart] >> 5 === 3) {
      const [length, textStart] = readHead(buf, keyStart);
      if (length >= 0) key = textDecoder.decode(buf.subarray(textStart, textStart + length));
    }
    entries.push({ key, keyStart, keyEnd, valueStart: keyEnd, valueEnd });
    at = valueEnd;
  }
  return entries;
}

export function head(major, value) {
  if (value < 24) return Buffer.from([(major << 5) | value]);
  if (value < 0x100) return Buffer.from([(major << 5) | 24, value]);
  if (value < 0x10000) return Buffer.from([(major << 5) | 25, value >> 8, value & 0xff]);
  const out = Buffer.alloc(5);
  out[0] = (major << 5) | 26;
  out.writeUInt32BE(value, 1);
  return out;
}

export function text(value) {
  const bytes = Buffer.from(value, "utf8");
  return Buffer.concat([head(3, bytes.length), bytes]);
}

// A map from texts to already encoded values.
export function map(pairs) {
  const parts = [head(5, pairs.length)];
  for (const [key, encoded] of pairs) parts.push(text(key), encoded);
  return Buffer.concat(parts);
}

function integer(value) {
  return value >= 0 ? head(0, value) : head(1, -1 - value);
}

// The engine's own error shape: {error: {code, message}}.
export function errorAnswer(code, message) {
  return map([["error", map([["code", integer(code)], ["message", text(message)]])]]);
}

// A UUID as SurrealDB writes it: tag 37 around its sixteen bytes.
export function uuid(hexText) {
  const bytes = Buffer.from(hexText.replaceAll("-", ""), "hex");
  return Buffer.concat([Buffer.from([0xd8, 37]), head(2, bytes.length), bytes]);
}

// The text of the UUID tagged at `buf[start..end)`, or null.
export function uuidText(buf, start, end) {
  if (end - start !== 19 || buf[start] !== 0xd8 || buf[start + 1] !== 37 || buf[start + 2] !== 0x50) {
    return null;
  }
  const hex = Buffer.from(buf.subarray(start + 3, end)).toString("hex");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}
