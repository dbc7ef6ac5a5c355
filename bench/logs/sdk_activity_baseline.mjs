// The reference of activity_query_bench.cpp: the same statements with the same bound values,
// sent from Node.js through the npm SDK to the same engine in memory. Driven over standard
// input, one command a line, so that its rounds interleave with ours:
//   fill <rows.json>          an in-memory store: the activity schema, then the rows in batches of 500
//   open <url>                a filled store instead ("rocksdb:<folder>"), its memory database
//   round <n> <query.json>    n times the count and the page statement; answers the times in ms,
//                             the count and the page rows' unique keys
//   quit
//
//   node sdk_activity_baseline.mjs <engine-host folder>

import { readFileSync } from "node:fs";
import { createInterface } from "node:readline";

const host = process.argv[2];
const { Surreal } = await import(`${host}/node_modules/surrealdb/dist/surrealdb.mjs`);
const { createNodeEngines } = await import(`${host}/node_modules/@surrealdb/node/dist/surrealdb-node.mjs`);

// The activity table as the application's schema defines it.
const SCHEMA = `
DEFINE TABLE IF NOT EXISTS activity SCHEMAFULL;
DEFINE FIELD IF NOT EXISTS ts ON activity TYPE datetime DEFAULT time::now();
DEFINE FIELD IF NOT EXISTS source ON activity TYPE string;
DEFINE FIELD IF NOT EXISTS source_id ON activity TYPE string;
DEFINE FIELD IF NOT EXISTS source_label ON activity TYPE string DEFAULT '';
DEFINE FIELD IF NOT EXISTS level ON activity TYPE string DEFAULT 'info';
DEFINE FIELD IF NOT EXISTS category ON activity TYPE string DEFAULT '';
DEFINE FIELD IF NOT EXISTS tool ON activity TYPE option<string>;
DEFINE FIELD IF NOT EXISTS summary ON activity TYPE string;
DEFINE FIELD IF NOT EXISTS details ON activity TYPE option<string>;
DEFINE FIELD IF NOT EXISTS cost ON activity TYPE option<float>;
DEFINE FIELD IF NOT EXISTS model ON activity TYPE option<string>;
DEFINE FIELD IF NOT EXISTS meta ON activity TYPE option<object> FLEXIBLE;
DEFINE INDEX IF NOT EXISTS idx_activity_level ON activity FIELDS level;
DEFINE INDEX IF NOT EXISTS idx_activity_category ON activity FIELDS category;
DEFINE TABLE IF NOT EXISTS activity_by_source AS SELECT source, count() AS count, math::sum(cost ?? 0) AS total_cost FROM activity GROUP BY source;
DEFINE TABLE IF NOT EXISTS activity_by_category AS SELECT category, count() AS count FROM activity GROUP BY category;
DEFINE TABLE IF NOT EXISTS activity_by_tool AS SELECT tool, count() AS count FROM activity WHERE tool IS NOT NONE GROUP BY tool;
DEFINE TABLE IF NOT EXISTS activity_hourly AS SELECT source, time::format(ts, '%Y-%m-%d %H:00') AS hour, count() AS count, math::sum(cost ?? 0) AS total_cost, math::sum(IF level = 'error' THEN 1 ELSE 0 END) AS error_count FROM activity GROUP BY source, hour;
DEFINE ANALYZER IF NOT EXISTS activity_analyzer TOKENIZERS blank, punct FILTERS lowercase, ascii;
DEFINE INDEX IF NOT EXISTS fts_activity_summary ON activity FIELDS summary FULLTEXT ANALYZER activity_analyzer BM25;
`;

export const FILL = `FOR $r IN $rows {
  CREATE type::record('activity', [$r.source, $r.source_id, <datetime>$r.ts, $r.unique_key]) SET ts = <datetime>$r.ts,
    source = $r.source, source_id = $r.source_id, source_label = $r.source_label, level = $r.level,
    category = $r.category, summary = $r.summary, tool = $r.tool ?? NONE, cost = $r.cost ?? NONE;
};`;

const db = new Surreal({ engines: createNodeEngines() });

const lines = createInterface({ input: process.stdin });
for await (const line of lines) {
  const [command, ...rest] = line.trim().split(" ");
  if (command === "open") {
    await db.connect(rest[0]);
    await db.use({ namespace: "kestrune", database: "memory" });
    console.log(JSON.stringify({ opened: rest[0] }));
  } else if (command === "fill") {
    await db.connect("mem://");
    await db.use({ namespace: "bench", database: "bench" });
    await db.query(SCHEMA);
    const rows = JSON.parse(readFileSync(rest[0], "utf8"));
    for (let start = 0; start < rows.length; start += 500) await db.query(FILL, { rows: rows.slice(start, start + 500) });
    console.log(JSON.stringify({ filled: rows.length }));
  } else if (command === "round") {
    const query = JSON.parse(readFileSync(rest[1], "utf8"));
    const times = [];
    let total = 0;
    let ids = [];
    for (let i = 0; i < Number(rest[0]); i++) {
      const started = process.hrtime.bigint();
      const [counted] = await db.query(query.count, query.params);
      const [page] = await db.query(query.page, query.params);
      times.push(Number(process.hrtime.bigint() - started) / 1e6);
      total = counted[0]?.total ?? 0;
      ids = page.map((row) => row.id.id[3]);
    }
    console.log(JSON.stringify({ times, total, ids }));
  } else if (command === "quit") {
    break;
  }
}
await db.close();
process.exit(0);
