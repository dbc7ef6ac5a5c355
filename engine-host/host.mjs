// The SurrealDB engine host: opens one store and answers CBOR RPC requests for the application.
//
//   node host.mjs <store-url>
//       Frames on standard input and output (see frames.mjs). Ends when its input closes, when
//       its parent goes away, or on SIGTERM.
//   node host.mjs <store-url> --listen 127.0.0.1:<port> [--tls-cert <file> --tls-key <file>]
//       For tests: speaks SurrealDB's WebSocket RPC (CBOR) on a loopback port and prints
//       "listening <port>" once ready. Ends on SIGTERM or when its input closes.
//
// No other port is ever opened.

import { execute, openEngine } from "./engine.mjs";
import { FrameKind, FrameReader, frame } from "./frames.mjs";

function parseArgs(argv) {
  const args = { url: null, listen: null, tlsCert: null, tlsKey: null };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    if (arg === "--listen") args.listen = argv[++i];
    else if (arg === "--tls-cert") args.tlsCert = argv[++i];
    else if (arg === "--tls-key") args.tlsKey = argv[++i];
    else if (args.url === null) args.url = arg;
    else throw new Error(`unexpected argument ${arg}`);
  }
  if (!args.url) throw new Error("usage: host.mjs <store-url> [--listen host:port]");
  return args;
}

// Ends the process once in-flight requests have settled (at most a few seconds), after closing
// the store so that RocksDB writes its files out and frees its lock.
function makeShutdown(getEngine, inFlight) {
  let stopping = false;
  return async (code = 0) => {
    if (stopping) return;
    stopping = true;
    const deadline = Date.now() + 5000;
    while (inFlight.size > 0 && Date.now() < deadline) {
      await Promise.race([...inFlight, new Promise((r) => setTimeout(r, 50))]);
    }
    try {
      getEngine()?.free();
    } catch {
      // the store is going away with the process either way
    }
    process.exit(code);
  };
}

// A parent that dies without closing our input (a stray copy of the pipe elsewhere) is noticed
// by the change of parent process.
function watchParent(shutdown) {
  const parent = process.ppid;
  setInterval(() => {
    if (process.ppid !== parent) shutdown(0);
  }, 1000).unref();
}

async function servePipes(url) {
  const inFlight = new Set();
  let engine = null;
  const shutdown = makeShutdown(() => engine, inFlight);
  const write = (buffer) => {
    process.stdout.write(buffer);
  };
  process.stdout.on("error", () => shutdown(0));
  process.on("SIGTERM", () => shutdown(0));
  process.on("SIGINT", () => shutdown(0));
  watchParent(shutdown);

  try {
    engine = await openEngine(url);
  } catch (error) {
    write(frame(FrameKind.OpenFailed, 0, Buffer.from(String(error?.message ?? error), "utf8")));
    process.stdout.end(() => process.exit(1));
    return;
  }

  const receiver = await engine.notifications();
  (async () => {
    for (;;) {
      const message = await receiver.recv();
      if (message === null) break;
      write(frame(FrameKind.Notification, 0, message));
    }
  })().catch(() => {});

  const reader = new FrameReader((kind, number, payload) => {
    if (kind !== FrameKind.Request) return;
    const job = execute(engine, payload).then((answer) => {
      inFlight.delete(job);
      write(frame(FrameKind.Answer, number, answer));
    });
    inFlight.add(job);
  });
  process.stdin.on("data", (chunk) => {
    try {
      reader.push(chunk);
    } catch {
      shutdown(2);
    }
  });
  process.stdin.on("end", () => shutdown(0));
  process.stdin.on("error", () => shutdown(0));

  write(frame(FrameKind.Ready, 0, Buffer.alloc(0)));
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  if (args.listen) {
    const { serveWebSocket } = await import("./listener.mjs");
    await serveWebSocket(args);
  } else {
    await servePipes(args.url);
  }
}

main().catch((error) => {
  process.stderr.write(`engine host: ${error?.message ?? error}\n`);
  process.exit(1);
});
