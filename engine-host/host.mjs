// The SurrealDB engine host: opens the application's stores and answers CBOR RPC requests.
//
//   node host.mjs [<store-url> ...]
//       Frames on standard input and output (see frames.mjs and pipes.mjs): stores are opened
//       by the application; any store URL given is opened at once as store 1, 2, ...
//   node host.mjs <store-url> --listen 127.0.0.1:<port> [--tls-cert <file> --tls-key <file>]
//       For tests: speaks SurrealDB's WebSocket RPC (CBOR) on a loopback port and prints
//       "listening <port>" once ready. Ends on SIGTERM or when its input closes.
//
// No other port is ever opened.

import { servePipes } from "./pipes.mjs";

function parseArgs(argv) {
  const args = { urls: [], listen: null, tlsCert: null, tlsKey: null };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    if (arg === "--listen") args.listen = argv[++i];
    else if (arg === "--tls-cert") args.tlsCert = argv[++i];
    else if (arg === "--tls-key") args.tlsKey = argv[++i];
    else args.urls.push(arg);
  }
  if (args.listen && args.urls.length !== 1) throw new Error("usage: host.mjs <store-url> --listen host:port");
  args.url = args.urls[0];
  return args;
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  if (args.listen) {
    const { serveWebSocket } = await import("./listener.mjs");
    await serveWebSocket(args);
  } else {
    servePipes(args.urls);
  }
}

main().catch((error) => {
  process.stderr.write(`engine host: ${error?.message ?? error}\n`);
  process.exit(1);
});
