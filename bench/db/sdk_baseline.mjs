// The same operations as surreal_bench.cpp, made from Node.js through the npm SDK against the
// same engine in memory. Prints one JSON line: microseconds per single-record select by id,
// milliseconds per 10,000-record batch, both medians.
//
//   node sdk_baseline.mjs <select-iterations> <batch-iterations>

import { Surreal, RecordId } from "../../engine-host/node_modules/surrealdb/dist/surrealdb.mjs";
import { createNodeEngines } from "../../engine-host/node_modules/@surrealdb/node/dist/surrealdb-node.mjs";

const selectIterations = Number(process.argv[2] ?? 2000);
const batchIterations = Number(process.argv[3] ?? 3);

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// The batch as one request: 100 INSERT statements, each with its own bound array of 100 rows.
export function batchQuery(round) {
  const statements = [];
  const vars = {};
  for (let b = 0; b < 100; b++) {
    statements.push(`INSERT INTO bench $b${b};`);
    vars[`b${b}`] = Array.from({ length: 100 }, (_, i) => ({ n: b * 100 + i, round, label: `row ${b * 100 + i}` }));
  }
  return { text: statements.join(" "), vars };
}

const db = new Surreal({ engines: createNodeEngines() });
await db.connect("mem://");
await db.use({ namespace: "bench", database: "bench" });
await db.query("DEFINE TABLE person SCHEMALESS; DEFINE TABLE bench SCHEMALESS; CREATE person:1 SET name = 'Ada', age = 36;");

const id = new RecordId("person", 1);
for (let i = 0; i < 200; i++) await db.query("SELECT * FROM $id", { id });
const selects = [];
for (let i = 0; i < selectIterations; i++) {
  const started = process.hrtime.bigint();
  await db.query("SELECT * FROM $id", { id });
  selects.push(Number(process.hrtime.bigint() - started) / 1000);
}

const batches = [];
for (let round = 0; round < batchIterations; round++) {
  const { text, vars } = batchQuery(round);
  const started = process.hrtime.bigint();
  await db.query(text, vars);
  batches.push(Number(process.hrtime.bigint() - started) / 1e6);
  await db.query("DELETE bench;");
}

console.log(JSON.stringify({ select_us: median(selects), batch_ms: median(batches) }));
await db.close();
process.exit(0);
