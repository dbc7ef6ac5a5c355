// SurrealDB's WebSocket RPC on a loopback port, for tests of the application's WebSocket
// transport. Each connection is a session of its own on the one open store, as on a server:
// its own namespace, database, sign-in and variables.

import { randomUUID } from "node:crypto";
import { readFileSync } from "node:fs";
import { createServer as createHttpServer } from "node:http";
import { createServer as createHttpsServer } from "node:https";
import { isIP } from "node:net";
import { WebSocketServer } from "ws";

import { execute, openEngine } from "./engine.mjs";
import { head, map, mapEntries, text, uuid, uuidText } from "./cbor.mjs";

function loopbackAddress(host) {
  if (host === "localhost") return "127.0.0.1";
  if (host === "::1" || host === "[::1]") return "::1";
  if (isIP(host) === 4 && host.startsWith("127.")) return host;
  throw new Error(`refusing to listen on ${host}: only loopback addresses are served`);
}

function parseListen(listen) {
  const colon = listen.lastIndexOf(":");
  if (colon < 0) throw new Error(`--listen expects host:port, got ${listen}`);
  return { host: loopbackAddress(listen.slice(0, colon)), port: Number(listen.slice(colon + 1)) };
}

// The request with our session in place of any the client sent.
function withSession(request, session) {
  const entries = mapEntries(request);
  if (!entries) return { id: null, payload: request };
  let id = null;
  const pairs = [];
  for (const entry of entries) {
    if (entry.key === "session") continue;
    if (entry.key === "id") id = request.subarray(entry.valueStart, entry.valueEnd);
    pairs.push(request.subarray(entry.keyStart, entry.valueEnd));
  }
  const payload = Buffer.concat([head(5, pairs.length + 1), ...pairs, text("session"), uuid(session)]);
  return { id, payload };
}

// The engine answers with the bare result or with {error}; the protocol wants {id, result|error}.
function reply(id, answer) {
  const bytes = Buffer.from(answer.buffer, answer.byteOffset, answer.length);
  const entries = mapEntries(bytes);
  const isError = entries !== null && entries.length === 1 && entries[0].key === "error";
  const body = isError ? bytes.subarray(entries[0].valueStart, entries[0].valueEnd) : bytes;
  const pairs = [];
  if (id !== null) pairs.push(["id", id]);
  pairs.push([isError ? "error" : "result", body]);
  return map(pairs);
}

function sessionOf(message) {
  const entries = mapEntries(message) ?? [];
  const entry = entries.find((e) => e.key === "session");
  return entry ? uuidText(message, entry.valueStart, entry.valueEnd) : null;
}

export async function serveWebSocket(args) {
  const { host, port } = parseListen(args.listen);
  const engine = await openEngine(args.url);
  const sockets = new Map(); // session -> socket

  const receiver = await engine.notifications();
  (async () => {
    for (;;) {
      const message = await receiver.recv();
      if (message === null) break;
      const bytes = Buffer.from(message.buffer, message.byteOffset, message.length);
      const socket = sockets.get(sessionOf(bytes));
      if (socket) socket.send(map([["result", bytes]]));
    }
  })().catch(() => {});

  const tls = args.tlsCert && args.tlsKey;
  const server = tls
    ? createHttpsServer({ cert: readFileSync(args.tlsCert), key: readFileSync(args.tlsKey) })
    : createHttpServer();
  const wss = new WebSocketServer({
    server,
    handleProtocols: (protocols) => (protocols.has("cbor") ? "cbor" : false),
  });

  wss.on("connection", async (socket) => {
    const session = randomUUID();
    sockets.set(session, socket);
    const attached = execute(engine, withSession(map([["method", text("attach")], ["params", head(4, 0)]]), session).payload);
    socket.on("message", async (data, isBinary) => {
      if (!isBinary) return;
      await attached;
      const { id, payload } = withSession(Buffer.from(data), session);
      const answer = await execute(engine, payload);
      if (socket.readyState === socket.OPEN) socket.send(reply(id, answer));
    });
    socket.on("close", async () => {
      sockets.delete(session);
      await attached;
      await execute(engine, withSession(map([["method", text("detach")], ["params", head(4, 0)]]), session).payload);
    });
  });

  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, host, resolve);
  });
  process.stdout.write(`listening ${server.address().port}\n`);

  const stop = () => {
    for (const socket of wss.clients) socket.terminate();
    server.close();
    try {
      engine.free();
    } catch {
      // ending anyway
    }
    process.exit(0);
  };
  process.on("SIGTERM", stop);
  process.on("SIGINT", stop);
  process.stdin.on("end", stop);
  process.stdin.resume();
}
