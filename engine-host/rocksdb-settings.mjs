// The engine sizes four settings of its RocksDB stores from the machine's memory. To learn that
// figure it reads every process in /proc, once for each of the four, on the first file store it
// opens: a few hundred milliseconds on a desktop, seconds on a busy machine, before the store can
// answer. The engine reads each setting from its environment variable first, so the host gives
// it the values it would have chosen, worked out here from the same figure (the machine's memory,
// or the memory limit of its control group when that is lower). A variable already set is kept.
//
// Those values are a server's: a block cache of half the machine's memory and up to 1 GiB of write
// buffers let one large ingest hold gigabytes in the host. The host serves one desktop user's stores
// beside everything else the user runs, so the memory it keeps is capped (HOST_CAPS); the kernel's
// page cache still holds the store's files for reads.

import { readFileSync } from "node:fs";
import { totalmem } from "node:os";

const MiB = 1024 * 1024;
const GiB = 1024 * MiB;

// The control group's limit as the engine reads it: cgroup v2 first, then v1; none when absent
// or unlimited.
function groupLimit() {
  for (const file of ["/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory/memory.limit_in_bytes"]) {
    try {
      const text = readFileSync(file, "utf8").trim();
      if (/^\d+$/.test(text)) return Number(text);
    } catch {
      // not this kind of control group
    }
  }
  return Infinity;
}

function machineMemory() {
  return Math.min(totalmem(), groupLimit());
}

// Upper bounds on the engine's defaults: write buffers are flushed and released at 32 MiB, two at
// most, and the block cache keeps at most 256 MiB.
export const HOST_CAPS = {
  SURREAL_ROCKSDB_MAX_WRITE_BUFFER_NUMBER: 2,
  SURREAL_ROCKSDB_WRITE_BUFFER_SIZE: 32 * MiB,
  SURREAL_ROCKSDB_BLOCK_CACHE_SIZE: 256 * MiB,
};

// The engine's own defaults for `memory` bytes.
export function memorySizedSettings(memory) {
  return {
    SURREAL_ROCKSDB_MAX_WRITE_BUFFER_NUMBER: memory < 4 * GiB ? 2 : memory < 16 * GiB ? 4 : memory < 64 * GiB ? 8 : 32,
    SURREAL_ROCKSDB_WRITE_BUFFER_SIZE: (memory < GiB ? 32 : memory < 16 * GiB ? 64 : 128) * MiB,
    SURREAL_ROCKSDB_COMPACTION_READAHEAD_SIZE: (memory < 4 * GiB ? 4 : memory < 16 * GiB ? 8 : 16) * MiB,
    SURREAL_ROCKSDB_BLOCK_CACHE_SIZE: Math.max(Math.max(Math.floor(memory / 2) - GiB, 0), 16 * MiB),
  };
}

// The engine's defaults for `memory` bytes within the host's caps.
export function hostSettings(memory) {
  const settings = memorySizedSettings(memory);
  for (const [name, cap] of Object.entries(HOST_CAPS)) settings[name] = Math.min(settings[name], cap);
  return settings;
}

// Sets the variables the engine has not been given; before the first store opens.
export function presetRocksdbSettings() {
  const settings = hostSettings(machineMemory());
  for (const [name, value] of Object.entries(settings)) {
    if (process.env[name] === undefined) process.env[name] = String(value);
  }
}
