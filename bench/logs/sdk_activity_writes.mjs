// The reference of activity_write_bench.cpp: the rows that log_activity writes, with the same
// statements and values, sent from Node.js through the npm SDK to a store of the same schema on
// the same engine. Driven over standard input, one command a line:
//   each <rows.json>   one statement per row, one at a time: side by side, the engine's
//                      transactions on this table conflict (the views' rows) and most fail
//   bulk <rows.json>   one FOR statement per 500 rows
//   quit
// Each round answers its time in ms and the table's row count afterwards.
//
//   node sdk_activity_writes.mjs <engine-host folder> rocksdb:<store folder>

import { readFileSync } from "node:fs";
import { createInterface } from "node:readline";

const [host, url] = process.argv.slice(2);
const { Surreal } = await import(`${host}/node_modules/surrealdb/dist/surrealdb.mjs`);
const { createNodeEngines } = await import(`${host}/node_modules/@surrealdb/node/dist/surrealdb-node.mjs`);

const FILL = `FOR $r IN $rows {
  CREATE type::record('activity', [$r.source, $r.source_id, <datetime>$r.ts, $r.unique_key]) SET ts = <datetime>$r.ts,
    source = $r.source, source_id = $r.source_id, source_label = $r.source_label, level = $r.level,
    category = $r.category, summary = $r.summary, tool = $r.tool ?? NONE, cost = $r.cost ?? NONE;
};`;

const db = new Surreal({ engines: createNodeEngines() });
await db.connect(url);
await db.use({ namespace: "kestrune", database: "memory" });

async function each(rows) {
  for (const row of rows) await db.query(row.statement, row.vars);
}

async function bulk(rows) {
  for (let start = 0; start < rows.length; start += 500) {
    await db.query(FILL, { rows: rows.slice(start, start + 500).map((row) => row.vars) });
  }
}

const lines = createInterface({ input: process.stdin });
for await (const line of lines) {
  const [command, path] = line.trim().split(" ");
  if (command === "quit") break;
  const rows = JSON.parse(readFileSync(path, "utf8"));
  const started = process.hrtime.bigint();
  if (command === "each") await each(rows);
  else await bulk(rows);
  const ms = Number(process.hrtime.bigint() - started) / 1e6;
  const [counted] = await db.query("SELECT count() AS total FROM activity GROUP ALL;");
  console.log(JSON.stringify({ ms, total: counted[0]?.total ?? 0 }));
}
await db.close();
process.exit(0);
