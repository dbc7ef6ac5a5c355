// The paired device of the relay protocol, and a loopback relay, for tests.
//
//   node peer.mjs relay [CERT KEY]     a relay: passes each binary message whole to the other
//                                      clients under the same path; prints {"listening":PORT}.
//                                      stdin {"close":true} closes every connection. A hostile
//                                      relay's moves, each answered once set up:
//                                      {"replay":KEY} passes every data frame passed so far that
//                                      KEY's client did not send to that client again (a client is
//                                      known by the public key of its Hello, hex): {"replayed":N};
//                                      {"retype":CODE} gives the next data frame the type byte
//                                      CODE: {"retyping":CODE}; {"reflect":KEY} sends every data
//                                      frame that KEY's client sends from now on back to it as
//                                      well: {"reflecting":KEY}; {"refuse":STATUS} answers every
//                                      later upgrade with that HTTP status (0: accept again):
//                                      {"refusing":STATUS}; {"stall":true} answers no later upgrade
//                                      at all ({"stalling":true}), printing {"stalled":PATH} as each
//                                      one comes.
//   node peer.mjs device RELAY_URL [NAME]
//                                      a device: prints {"qr":"<its pairing record>"}, then takes
//                                      JSON commands on stdin, one a line, and prints what it receives.
//
// Device commands: {"pair":"<the desktop's pairing record>"}, {"connect":true}, {"send":<message>},
// {"resend":true} (the last frame again), {"ping":true}, {"raw":"<hex>"}, {"flood":N,"send":<message>},
// {"flood":N,"raw":"<hex>"} (those bytes N times), {"big":N} (one frame of N bytes, its header
// naming the rest as a Task's payload: {"sent":N}),
// {"echo":true} (every data message from now on goes back as it came, quietly), {"close":true}. Printed: {"paired":ROOM}, {"connected":true}, {"hello":{...}}, {"message":<message>,
// "code":N}, {"pong":true}, {"closed":CODE}, {"error":TEXT}.
import { readFileSync } from "node:fs";
import { createServer } from "node:https";
import { createInterface } from "node:readline";
import { randomBytes } from "node:crypto";
import { x25519 } from "@noble/curves/ed25519";
import { xchacha20poly1305 } from "@noble/ciphers/chacha";
import { blake3 } from "@noble/hashes/blake3";
import { WebSocket, WebSocketServer } from "ws";

const SESSION_LABEL = new TextEncoder().encode("kestrune-pair-v1");
const DISCOVERY_LABEL = new TextEncoder().encode("kestrune-discovery-v01");
const CODES = { Task: 0x40, Event: 0x41, Result: 0x42, VoiceChunk: 0x43, StatusQuery: 0x44, StatusReport: 0x45,
  PermissionRequest: 0x46, PermissionResponse: 0x47, ToolProxyRequest: 0x48, ToolProxyResponse: 0x49 };

const print = (value) => process.stdout.write(JSON.stringify(value) + "\n");
const hex = (bytes) => Buffer.from(bytes).toString("hex");

export function frame(type, payload) {
  const out = Buffer.alloc(9 + payload.length);
  out.write("BRVL", 0, "latin1");
  out[4] = type;
  out.writeUInt32BE(payload.length, 5);
  Buffer.from(payload).copy(out, 9);
  return out;
}

export function seal(key, text) {
  const nonce = randomBytes(24);
  const sealed = xchacha20poly1305(key, nonce).encrypt(new TextEncoder().encode(text));
  return Buffer.concat([nonce, Buffer.from(sealed)]);
}

export function open(key, payload) {
  const nonce = payload.subarray(0, 24);
  return new TextDecoder().decode(xchacha20poly1305(key, nonce).decrypt(payload.subarray(24)));
}

export function roomId(a, b) {
  const [low, high] = Buffer.compare(Buffer.from(a), Buffer.from(b)) <= 0 ? [a, b] : [b, a];
  return hex(blake3(Buffer.concat([Buffer.from(low), Buffer.from(high)])).subarray(0, 12));
}

function relay(certPath, keyPath) {
  const server = certPath
    ? createServer({ cert: readFileSync(certPath), key: readFileSync(keyPath) })
    : undefined;
  let refuse = 0, stall = false;
  const verifyClient = (info, done) => {
    if (stall) return print({ stalled: info.req.url });
    refuse ? done(false, refuse) : done(true);
  };
  const wss = server ? new WebSocketServer({ server, verifyClient })
    : new WebSocketServer({ host: "127.0.0.1", port: 0, verifyClient });
  const rooms = new Map();
  const recorded = [];  // {room, sender (the Hello key), data}
  let retype = null, reflect = null;
  wss.on("connection", (socket, request) => {
    const path = request.url;
    if (!rooms.has(path)) rooms.set(path, new Set());
    const room = rooms.get(path);
    room.add(socket);
    socket.on("message", (data, isBinary) => {
      if (!isBinary) return;
      const type = data.length > 4 ? data[4] : 0;
      if (type === 0x01 && data.length >= 9 + 50) socket.helloKey = hex(data.subarray(9 + 18, 9 + 50));
      if (type >= 0x40) {
        if (retype !== null) {
          data = Buffer.from(data);
          data[4] = retype;
          retype = null;
        }
        recorded.push({ room, sender: socket.helloKey, data });
        if (reflect !== null && socket.helloKey === reflect) socket.send(data, { binary: true });
      }
      for (const other of room) if (other !== socket && other.readyState === WebSocket.OPEN) other.send(data, { binary: true });
    });
    socket.on("close", () => room.delete(socket));
  });
  const announce = () => print({ listening: (server ?? wss).address().port });
  if (server) server.listen(0, "127.0.0.1", announce);
  else wss.on("listening", announce);
  createInterface({ input: process.stdin }).on("line", (line) => {
    const command = JSON.parse(line);
    if (command.close) for (const client of wss.clients) client.close(1001, "relay going away");
    if (command.replay) {
      let count = 0;
      for (const { room, sender, data } of recorded) {
        for (const other of room) {
          if (other.helloKey === command.replay && sender !== command.replay && other.readyState === WebSocket.OPEN) {
            other.send(data, { binary: true });
            count++;
          }
        }
      }
      print({ replayed: count });
    }
    if (command.retype !== undefined) {
      retype = command.retype;
      print({ retyping: retype });
    }
    if (command.refuse !== undefined) {
      refuse = command.refuse;
      print({ refusing: refuse });
    }
    if (command.stall) {
      stall = true;
      print({ stalling: true });
    }
    if (command.reflect) {
      reflect = command.reflect;
      print({ reflecting: reflect });
    }
  }).on("close", () => process.exit(0));
}

function device(relayUrl, name) {
  const secret = randomBytes(32);
  const publicKey = x25519.getPublicKey(secret);
  const deviceId = randomBytes(16);
  print({ qr: JSON.stringify({ v: 1, did: deviceId.toString("base64"), pk: Buffer.from(publicKey).toString("base64"),
    relay: relayUrl, name }) });
  let key, room, socket, last, echo = false;
  const send = (bytes) => {
    last = bytes;
    socket.send(bytes, { binary: true });
  };
  const sealedFrame = (message) => frame(CODES[message.type], seal(key, JSON.stringify(message)));
  createInterface({ input: process.stdin }).on("line", (line) => {
    const command = JSON.parse(line);
    try {
      if (command.pair) {
        const record = JSON.parse(command.pair);
        const shared = x25519.getSharedSecret(secret, Buffer.from(record.pk, "base64"));
        key = blake3(shared, { context: SESSION_LABEL });
        room = roomId(deviceId, Buffer.from(record.did, "base64"));
        print({ paired: room });
      } else if (command.connect) {
        socket = new WebSocket(`${relayUrl}/connect/${room}`, { rejectUnauthorized: false });
        socket.binaryType = "nodebuffer";
        socket.on("open", () => {
          const hello = Buffer.alloc(50);
          hello.writeUInt16BE(1, 0);
          Buffer.from(blake3(deviceId, { context: DISCOVERY_LABEL }).subarray(0, 16)).copy(hello, 2);
          Buffer.from(publicKey).copy(hello, 18);
          socket.send(frame(0x01, hello), { binary: true });
          print({ connected: true });
        });
        socket.on("message", (data) => {
          const type = data[4];
          const length = data.readUInt32BE(5);
          const payload = data.subarray(9, 9 + length);
          if (type === 0x01) print({ hello: { version: payload.readUInt16BE(0), tag: hex(payload.subarray(2, 18)),
            publicKey: hex(payload.subarray(18)) } });
          else if (type === 0x33) print({ pong: true });
          else if (type === 0x32) socket.send(frame(0x33, Buffer.alloc(0)), { binary: true });
          else if (echo) socket.send(frame(type, seal(key, open(key, payload))), { binary: true });
          else print({ message: JSON.parse(open(key, payload)), code: type });
        });
        socket.on("close", (code) => print({ closed: code }));
        socket.on("error", (error) => print({ error: String(error.message) }));
      } else if (command.big) {
        const bytes = Buffer.alloc(command.big);
        frame(CODES.Task, Buffer.alloc(0)).copy(bytes, 0);
        bytes.writeUInt32BE(command.big - 9, 5);
        socket.send(bytes, { binary: true }, () => print({ sent: command.big }));
      } else if (command.flood && command.raw) {
        for (let i = 0; i < command.flood; i++) socket.send(Buffer.from(command.raw, "hex"), { binary: true });
        print({ flooded: command.flood });
      } else if (command.flood) {
        for (let i = 0; i < command.flood; i++) {
          const message = structuredClone(command.send);
          message.data.task_id = `${message.data.task_id}-${i}`;
          send(sealedFrame(message));
        }
        print({ flooded: command.flood });
      } else if (command.send) {
        send(sealedFrame(command.send));
      } else if (command.resend) {
        socket.send(last, { binary: true });
      } else if (command.ping) {
        socket.send(frame(0x32, Buffer.from("hi")), { binary: true });
      } else if (command.raw) {
        socket.send(Buffer.from(command.raw, "hex"), { binary: true });
      } else if (command.echo) {
        echo = true;
        print({ echoing: true });
      } else if (command.close) {
        socket.close();
      }
    } catch (error) {
      print({ error: String(error.message) });
    }
  }).on("close", () => process.exit(0));
}

if (process.argv[2] === "relay") relay(process.argv[3], process.argv[4]);
else if (process.argv[2] === "device") device(process.argv[3], process.argv[4] ?? "Node peer");
