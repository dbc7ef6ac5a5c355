// Loads the engine's native module straight from the npm package, without the JavaScript SDK
// around it: the host only moves CBOR bytes, so start-up stays short.

import { createRequire } from "node:module";
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

import { errorAnswer } from "./cbor.mjs";
import { presetRocksdbSettings } from "./rocksdb-settings.mjs";

const require = createRequire(import.meta.url);

// Before any store opens: the engine reads these once, on its first file store.
presetRocksdbSettings();

function isMusl() {
  try {
    return readFileSync("/usr/bin/ldd", "utf8").includes("musl");
  } catch {
    return false;
  }
}

function nativeFileName() {
  const { platform, arch } = process;
  if (platform === "linux") return `surrealdb-node.linux-${arch}-${isMusl() ? "musl" : "gnu"}.node`;
  if (platform === "darwin") return `surrealdb-node.darwin-${arch}.node`;
  if (platform === "win32") return `surrealdb-node.win32-${arch}-msvc.node`;
  throw new Error(`no SurrealDB engine build for ${platform}-${arch}`);
}

// The engine's native module, loaded once; loading it early lets a host that waits for its
// first store have it ready.
export function loadEngine() {
  // The package exports only its SDK wrapper, so the binary is reached by its file path.
  const dist = fileURLToPath(new URL("node_modules/@surrealdb/node/dist/", import.meta.url));
  return require(dist + nativeFileName());
}

// Opens the store named by `url` ("mem://", "rocksdb:<folder>", ...).
export async function openEngine(url) {
  return loadEngine().SurrealNodeEngine.connect(url, undefined);
}

// Runs one request; a request the engine throws on still gets an answer in the engine's shape.
export async function execute(engine, payload) {
  try {
    return await engine.execute(payload);
  } catch (error) {
    return errorAnswer(-32000, String(error?.message ?? error));
  }
}
