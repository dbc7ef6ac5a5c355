// The reference for memory_bench.cpp: the same data and the same statements sent from Node.js
// through the npm SDK to the same engine in memory. Driven over standard input, one command a
// line: "setup" loads the stores, "text N", "hybrid N" and "overview N" time N runs and print
// the median in milliseconds, "quit" ends.

import readline from "node:readline";

import { Surreal } from "../../engine-host/node_modules/surrealdb/dist/surrealdb.mjs";
import { createNodeEngines } from "../../engine-host/node_modules/@surrealdb/node/dist/surrealdb-node.mjs";

import { FACTS, PROJECTS, factRows, hybridStatement, queryVector, registrySchema, memorySchema, textStatement } from "./memory_bench_data.mjs";

const registry = new Surreal({ engines: createNodeEngines() });
const memory = new Surreal({ engines: createNodeEngines() });

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function setup() {
  await registry.connect("mem://");
  await memory.connect("mem://");
  await registry.use({ namespace: "kestrune", database: "registry" });
  await memory.use({ namespace: "kestrune", database: "memory" });
  await registry.query(registrySchema());
  await memory.query(memorySchema());
  for (const name of PROJECTS) {
    await registry.use({ namespace: "kestrune", database: "registry" });
    await registry.query("CREATE project SET name = $name, path = $path, db_name = $db, description = '';",
      { name, path: `/src/${name}`, db: `project_${name}` });
    await registry.use({ namespace: "kestrune", database: `project_${name}` });
    await registry.query("DEFINE TABLE IF NOT EXISTS code_file SCHEMALESS; CREATE code_file SET path = 'a.c'; CREATE code_file SET path = 'b.c';");
  }
  await registry.use({ namespace: "kestrune", database: "registry" });
  for (let start = 0; start < FACTS; start += 100) {
    await memory.query("INSERT INTO memory_fact $rows;", { rows: factRows(start, 100) });
  }
}

const count = (rows) => (rows?.[0]?.total ?? 0);

// The statements of the console's overview, one after another.
async function overview() {
  await registry.use({ namespace: "kestrune", database: "registry" });
  const [ns] = await registry.query("INFO FOR NS;");
  const databases = Object.keys(ns?.databases ?? {}).sort();
  let records = 0;
  for (const name of databases) {
    await registry.use({ namespace: "kestrune", database: name });
    const [db] = await registry.query("INFO FOR DB;");
    for (const table of Object.keys(db?.tables ?? {}).sort()) {
      const [rows] = await registry.query("SELECT count() AS total FROM type::table($table) GROUP ALL;", { table });
      records += count(rows);
    }
  }
  await memory.query("SELECT count() AS total FROM memory_fact WHERE active = true GROUP ALL;");
  await memory.query("SELECT category, count() AS count FROM memory_fact WHERE active = true GROUP BY category;");
  await memory.query("SELECT count() AS total FROM memory_session GROUP ALL;");
  await memory.query("SELECT count() AS total FROM memory_project GROUP ALL;");
  await memory.query("SELECT count() AS total FROM memory_fact WHERE active = true AND embedding != NONE GROUP ALL;");
  await registry.use({ namespace: "kestrune", database: "registry" });
  await registry.query("SELECT * FROM project ORDER BY last_ingested DESC;");
  await memory.query("SELECT id, content, category, tags, created_at FROM memory_fact WHERE active = true ORDER BY created_at DESC LIMIT 10;");
  return records;
}

const runs = {
  text: () => memory.query(textStatement(), { q: "alpha" }),
  hybrid: () => memory.query(hybridStatement(), { q: "alpha", vector: queryVector() }),
  overview,
};

const lines = readline.createInterface({ input: process.stdin });
for await (const line of lines) {
  const [command, times] = line.trim().split(" ");
  if (command === "quit") break;
  if (command === "setup") {
    await setup();
    console.log("ready");
    continue;
  }
  const samples = [];
  for (let i = 0; i < Number(times); i++) {
    const started = process.hrtime.bigint();
    await runs[command]();
    samples.push(Number(process.hrtime.bigint() - started) / 1e6);
  }
  console.log(String(median(samples)));
}
await registry.close();
await memory.close();
process.exit(0);
