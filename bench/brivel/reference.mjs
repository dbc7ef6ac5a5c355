// The Node.js references of brivel_bench, one measurement per line:
//   node reference.mjs seal ROUNDS           @noble/ciphers seal, frame, header check and open of 1 MiB: MB/s
//   node reference.mjs rtt RELAY_URL PEER ROUNDS
//                                            a ws client with @noble sealing, paired with the same echoing
//                                            peer through the same relay: microseconds per round trip
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import { createRequire } from "node:module";
import { randomBytes } from "node:crypto";

const peerDir = new URL("../../tests/fakes/brivel-peer/", import.meta.url);
const require = createRequire(peerDir);
const { xchacha20poly1305 } = require("@noble/ciphers/chacha");
const { x25519 } = require("@noble/curves/ed25519");
const { blake3 } = require("@noble/hashes/blake3");
const { WebSocket } = require("ws");
const { frame, seal, open, roomId } = await import(new URL("peer.mjs", peerDir));

function sealRounds(rounds) {
  const key = randomBytes(32);
  const message = Buffer.alloc(1 << 20, "m");
  const perRound = 64;
  for (let round = 0; round < rounds; round++) {
    let checked = 0;
    const start = process.hrtime.bigint();
    for (let i = 0; i < perRound; i++) {
      const nonce = randomBytes(24);
      const sealed = Buffer.concat([nonce, xchacha20poly1305(key, nonce).encrypt(message)]);
      const bytes = frame(0x41, sealed);
      if (bytes.toString("latin1", 0, 4) !== "BRVL") throw new Error("magic");
      const length = bytes.readUInt32BE(5);
      const payload = bytes.subarray(9, 9 + length);
      checked += xchacha20poly1305(key, payload.subarray(0, 24)).decrypt(payload.subarray(24)).length;
    }
    const seconds = Number(process.hrtime.bigint() - start) / 1e9;
    console.log((checked / seconds / 1e6).toFixed(1));
  }
}

async function rttRounds(relayUrl, peerScript, rounds) {
  const peer = spawn("node", [peerScript, "device", relayUrl, "echo"], { stdio: ["pipe", "pipe", "ignore"] });
  const lines = createInterface({ input: peer.stdout });
  const waiting = [];
  lines.on("line", (line) => {
    const value = JSON.parse(line);
    const index = waiting.findIndex((w) => w.key in value);
    if (index >= 0) waiting.splice(index, 1)[0].resolve(value);
  });
  const next = (key) => new Promise((resolve) => waiting.push({ key, resolve }));
  const qr = JSON.parse((await next("qr")).qr);
  const secret = randomBytes(32);
  const deviceId = randomBytes(16);
  const mine = { v: 1, did: deviceId.toString("base64"), pk: Buffer.from(x25519.getPublicKey(secret)).toString("base64"),
    relay: relayUrl, name: "ref" };
  const key = blake3(x25519.getSharedSecret(secret, Buffer.from(qr.pk, "base64")),
    { context: new TextEncoder().encode("kestrune-pair-v1") });
  const paired = next("paired");
  peer.stdin.write(JSON.stringify({ pair: JSON.stringify(mine) }) + "\n");
  await paired;
  const echoing = next("echoing");
  peer.stdin.write('{"connect":true}\n{"echo":true}\n');
  await echoing;
  const socket = new WebSocket(`${relayUrl}/connect/${roomId(deviceId, Buffer.from(qr.did, "base64"))}`);
  socket.binaryType = "nodebuffer";
  await new Promise((resolve) => socket.on("open", resolve));
  const event = JSON.stringify({ type: "Event", data: { task_id: "bench", seq: 1, event_type: "agent-text-delta",
    payload: { delta: "hello" } } });
  let answered;
  socket.on("message", (data) => {
    // The peer's own Hello may reach the room after this client joined it.
    if (data[4] < 0x40) return;
    const payload = data.subarray(9, 9 + data.readUInt32BE(5));
    JSON.parse(open(key, payload));
    answered();
  });
  for (let i = 0; i < rounds + 20; i++) {
    const start = process.hrtime.bigint();
    const back = new Promise((resolve) => { answered = resolve; });
    socket.send(frame(0x41, seal(key, event)), { binary: true });
    await back;
    const micros = Number(process.hrtime.bigint() - start) / 1e3;
    if (i >= 20) console.log(micros.toFixed(1));
  }
  socket.close();
  peer.kill();
}

const [mode, ...rest] = process.argv.slice(2);
if (mode === "seal") sealRounds(Number(rest[0]));
else if (mode === "rtt") await rttRounds(rest[0], rest[1], Number(rest[2]));
else { console.error("usage: reference.mjs seal ROUNDS | rtt RELAY_URL PEER ROUNDS"); process.exit(2); }
