// The write phase of ingest_bench.cpp made from Node.js through the npm SDK, on the same engine in
// memory with the same schema: the same bound INSERT batches of 100 rows for files and functions,
// then containment and weighted call edges resolved by the writer's rules, 100 per INSERT RELATION.
// Prints one JSON line with the write's milliseconds.
//
//   node ingest_write_baseline.mjs <dump.json>

import { readFileSync } from "node:fs";
import { Surreal } from "../../engine-host/node_modules/surrealdb/dist/surrealdb.mjs";
import { createNodeEngines } from "../../engine-host/node_modules/@surrealdb/node/dist/surrealdb-node.mjs";

const { files, functions, calls } = JSON.parse(readFileSync(process.argv[2], "utf8"));
// The code-graph schema as the program defines it: the DEFINE lines of its source.
const schema = readFileSync(new URL("../../src/db/code_graph_schema.cpp", import.meta.url), "utf8")
  .split("\n").map((line) => line.trim()).filter((line) => line.startsWith("DEFINE ")).join("\n");

const db = new Surreal({ engines: createNodeEngines() });
await db.connect("mem://");
await db.use({ namespace: "kestrune", database: "project_bench" });
await db.query(schema);

const chunks = (list) => Array.from({ length: Math.ceil(list.length / 100) }, (_, i) => list.slice(i * 100, i * 100 + 100));
const key = (id) => id.toString();

const started = process.hrtime.bigint();
const fileIds = new Map();
for (const chunk of chunks(files)) {
  const [rows] = await db.query("INSERT INTO code_file $rows RETURN id, path;", { rows: chunk });
  for (const row of rows) fileIds.set(row.path, row.id);
}
const functionIds = new Map();
for (const chunk of chunks(functions)) {
  const rows = chunk.map(({ code, ...rest }) => (code === undefined || code === null ? rest : { ...rest, code }));
  const [answer] = await db.query("INSERT INTO code_function $rows RETURN id, qualified_id, file;", { rows });
  for (const row of answer) functionIds.set(row.qualified_id, { id: row.id, file: row.file });
}
const contains = [];
const seen = new Set();
for (const f of functions) {
  const file = fileIds.get(f.file);
  const fn = functionIds.get(f.qualified_id);
  if (!file || !fn) continue;
  const k = key(file) + "->" + key(fn.id);
  if (!seen.has(k)) {
    seen.add(k);
    contains.push({ in: file, out: fn.id });
  }
}
for (const chunk of chunks(contains)) await db.query("INSERT RELATION INTO code_contains $rows RETURN NONE;", { rows: chunk });
const byName = new Map();
for (const q of [...functionIds.keys()].sort()) {
  const at = q.lastIndexOf("::");
  if (at < 0) continue;
  const name = q.slice(at + 2);
  if (!byName.has(name)) byName.set(name, []);
  byName.get(name).push(functionIds.get(q));
}
const edges = new Map();
for (const c of calls) {
  const caller = functionIds.get(c.caller_qualified_id);
  const candidates = byName.get(c.callee_name);
  if (!caller || !candidates) continue;
  const target = candidates.find((t) => t.file === caller.file) ?? candidates[0];
  const k = key(caller.id) + "->" + key(target.id);
  const edge = edges.get(k);
  if (edge) edge.weight += 1;
  else edges.set(k, { in: caller.id, out: target.id, weight: 1 });
}
for (const chunk of chunks([...edges.values()])) await db.query("INSERT RELATION INTO code_calls $rows RETURN NONE;", { rows: chunk });
const ms = Number(process.hrtime.bigint() - started) / 1e6;
console.log(JSON.stringify({ files: fileIds.size, functions: functionIds.size, call_edges: edges.size,
  containment_edges: contains.length, write_ms: Math.round(ms) }));
await db.close();
process.exit(0);
