// The application's link: frames on standard input and output (see frames.mjs), any number of
// stores open at once, each with its own engine. Ends when its input closes, when its parent
// goes away, or on SIGTERM, after closing every store so that RocksDB writes its files out; its
// locks go with the process.

import { execute, loadEngine, openEngine } from "./engine.mjs";
import { FrameKind, FrameReader, frame } from "./frames.mjs";

const EMPTY = Buffer.alloc(0);

// Waits for `jobs` to settle, at most until `deadline` (milliseconds since the epoch).
async function settle(jobs, deadline) {
  while (jobs.size > 0 && Date.now() < deadline) {
    await Promise.race([...jobs, new Promise((r) => setTimeout(r, 50))]);
  }
}

// The engine keeps a file store locked until this process ends, even once freed: a file store
// that is closed keeps its engine here, and opening it again takes that engine back.
const keptEngines = new Map(); // url -> holder

const isFileStore = (url) => !url.startsWith("mem:");

// An engine with its live-query messages routed to the store number it serves at the moment.
async function engineHolder(url, write) {
  const kept = keptEngines.get(url);
  if (kept) {
    keptEngines.delete(url);
    return kept;
  }
  const holder = { engine: await openEngine(url), number: null };
  const receiver = await holder.engine.notifications();
  (async () => {
    for (;;) {
      const message = await receiver.recv();
      if (message === null) break;
      if (holder.number !== null) write(frame(FrameKind.Notification, holder.number, 0, message));
    }
  })().catch(() => {});
  return holder;
}

class Store {
  constructor(url, write, number) {
    this.url = url;
    this.inFlight = new Set();
    this.holder = null;
    this.opening = engineHolder(url, write).then(
      (holder) => {
        holder.number = number;
        this.holder = holder;
        write(frame(FrameKind.Ready, number, 0, EMPTY));
        return holder;
      },
      (error) => {
        write(frame(FrameKind.OpenFailed, number, 0, Buffer.from(String(error?.message ?? error), "utf8")));
        return null;
      },
    );
  }

  run(payload, answer) {
    // Once open, a request goes straight to the engine: no wait on the opening in between.
    const engine = this.holder?.engine;
    const running = engine ? execute(engine, payload) : this.opening.then((holder) => (holder ? execute(holder.engine, payload) : null));
    const job = running.then((bytes) => {
      this.inFlight.delete(job);
      if (bytes) answer(bytes);
    });
    this.inFlight.add(job);
  }

  // Settles the store's requests; a file store's engine is kept for a later open unless the
  // whole host is ending.
  async close(deadline, ending) {
    const holder = await this.opening;
    await settle(this.inFlight, deadline);
    if (!holder) return;
    holder.number = null;
    this.holder = null;
    if (!ending && isFileStore(this.url)) {
      keptEngines.set(this.url, holder);
      return;
    }
    free(holder);
  }
}

function free(holder) {
  try {
    holder.engine.free();
  } catch {
    // the store is going away either way
  }
}

// A parent that dies without closing our input (a stray copy of the pipe elsewhere) is noticed
// by the change of parent process.
function watchParent(shutdown) {
  const parent = process.ppid;
  setInterval(() => {
    if (process.ppid !== parent) shutdown(0);
  }, 1000).unref();
}

// Serves the link; `urls` are opened at once as stores 1, 2, ...
export function servePipes(urls) {
  const stores = new Map();
  const write = (buffer) => {
    process.stdout.write(buffer);
  };

  let stopping = false;
  const shutdown = async (code = 0) => {
    if (stopping) return;
    stopping = true;
    const deadline = Date.now() + 5000;
    await Promise.all([...stores.values()].map((store) => store.close(deadline, true)));
    for (const holder of keptEngines.values()) free(holder);
    process.exit(code);
  };
  process.stdout.on("error", () => shutdown(0));
  process.on("SIGTERM", () => shutdown(0));
  process.on("SIGINT", () => shutdown(0));
  watchParent(shutdown);

  const open = (number, url) => {
    if (stores.has(number)) {
      write(frame(FrameKind.OpenFailed, number, 0, Buffer.from(`store ${number} is already open`, "utf8")));
      return;
    }
    stores.set(number, new Store(url, write, number));
  };
  urls.forEach((url, index) => open(index + 1, url));

  const reader = new FrameReader((kind, number, request, payload) => {
    if (kind === FrameKind.Open) {
      open(number, payload.toString("utf8"));
    } else if (kind === FrameKind.Request) {
      const store = stores.get(number);
      if (store) store.run(payload, (answer) => write(frame(FrameKind.Answer, number, request, answer)));
    } else if (kind === FrameKind.Close) {
      const store = stores.get(number);
      if (!store) return write(frame(FrameKind.Closed, number, 0, EMPTY));
      stores.delete(number);
      store.close(Date.now() + 5000, false).then(() => write(frame(FrameKind.Closed, number, 0, EMPTY)));
    }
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

  // Frames that arrive meanwhile wait in the pipe; a module that cannot load fails each open.
  try {
    loadEngine();
  } catch {
    // reported by the opens themselves
  }
}
