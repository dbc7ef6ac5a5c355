// The reference of component_library_bench.cpp: the same 10,000 components and the same
// statements through the npm SDK on the same engine in memory. Reads commands a line at a time
// ("setup", "count-word", "count-part", "search-word N", "search-part N", "quit") and answers
// each with one line: the number of rows found, or a median in milliseconds.
import { createInterface } from "node:readline";

import { Surreal } from "../../engine-host/node_modules/surrealdb/dist/surrealdb.mjs";
import { createNodeEngines } from "../../engine-host/node_modules/@surrealdb/node/dist/surrealdb-node.mjs";

const COMPONENTS = 10000;
const WORDS = ["button", "card", "table", "form", "modal", "banner", "footer", "header", "sidebar", "badge", "avatar",
  "tooltip", "slider", "stepper", "toggle", "tabs"];
const ADJECTIVES = ["rounded", "compact", "striped", "animated", "outlined", "elevated", "minimal", "colourful"];

// The component table as the application defines it (db/core_schema.cpp).
const SCHEMA = `DEFINE TABLE IF NOT EXISTS component SCHEMAFULL;
DEFINE FIELD IF NOT EXISTS name ON component TYPE string;
DEFINE FIELD IF NOT EXISTS description ON component TYPE string DEFAULT '';
DEFINE FIELD IF NOT EXISTS code ON component TYPE string;
DEFINE FIELD IF NOT EXISTS prompt ON component TYPE string DEFAULT '';
DEFINE FIELD IF NOT EXISTS variant_label ON component TYPE string DEFAULT '';
DEFINE FIELD IF NOT EXISTS tags ON component TYPE option<array<string>>;
DEFINE FIELD IF NOT EXISTS preview_mode ON component TYPE string DEFAULT 'single';
DEFINE FIELD IF NOT EXISTS created_at ON component TYPE datetime DEFAULT time::now();
DEFINE FIELD IF NOT EXISTS updated_at ON component TYPE datetime DEFAULT time::now();
DEFINE INDEX IF NOT EXISTS idx_component_name ON component FIELDS name;
DEFINE INDEX IF NOT EXISTS idx_component_tags ON component FIELDS tags;
DEFINE ANALYZER IF NOT EXISTS component_analyzer TOKENIZERS blank, punct FILTERS lowercase, ascii, snowball(english);
DEFINE INDEX IF NOT EXISTS fts_component_name ON component COLUMNS name FULLTEXT ANALYZER component_analyzer BM25;
DEFINE INDEX IF NOT EXISTS fts_component_desc ON component COLUMNS description FULLTEXT ANALYZER component_analyzer BM25;`;

// The same generator as component_library_bench.cpp.
function componentRows(start, n) {
  const rows = [];
  for (let i = start; i < start + n; i++) {
    const word = WORDS[i % 16];
    const adjective = ADJECTIVES[(i * 5 + 1) % 8];
    let description = `A ${adjective} ${word} with ${WORDS[(i * 3 + 7) % 16]} and ${ADJECTIVES[(i * 3) % 8]} edges, number ${i}`;
    if (i % 50 === 0) description += " shaped like a lighthouse";
    rows.push({ name: `${adjective} ${word} ${i}`, description,
      code: `<div class="${word}"><span>${adjective} ${word} ${i}</span><button type="button">Go</button></div>`,
      prompt: `make a ${adjective} ${word}`, variant_label: String.fromCharCode(65 + (i % 4)), tags: [word, adjective] });
  }
  return rows;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const db = new Surreal({ engines: createNodeEngines() });

async function setup() {
  await db.connect("mem://");
  await db.use({ namespace: "kestrune", database: "memory" });
  await db.query(SCHEMA);
  for (let start = 0; start < COMPONENTS; start += 100) {
    await db.query("INSERT INTO component $rows RETURN NONE;", { rows: componentRows(start, 100) });
  }
}

// list_components with a search: the full-text match, then the substring match when it finds nothing.
const TAIL = " ORDER BY created_at DESC LIMIT 100;";
async function search(q) {
  const [ranked] = await db.query("SELECT * FROM component WHERE name @0@ $q OR description @1@ $q" + TAIL, { q });
  if (ranked.length > 0) return ranked;
  const [rows] = await db.query("SELECT * FROM component WHERE string::lowercase(name) CONTAINS $term OR " +
    "string::lowercase(description) CONTAINS $term" + TAIL, { term: q.toLowerCase() });
  return rows;
}
const QUERIES = { word: "lighthouse", part: "ighthous" };

const lines = createInterface({ input: process.stdin });
for await (const line of lines) {
  const [command, count] = line.trim().split(" ");
  if (command === "quit") break;
  if (command === "setup") {
    await setup();
    console.log("ready");
  } else if (command.startsWith("count-")) {
    console.log((await search(QUERIES[command.slice(6)])).length);
  } else if (command.startsWith("search-")) {
    const q = QUERIES[command.slice(7)];
    const samples = [];
    for (let i = 0; i < Number(count ?? 1); i++) {
      const started = process.hrtime.bigint();
      await search(q);
      samples.push(Number(process.hrtime.bigint() - started) / 1e6);
    }
    console.log(median(samples));
  }
}
process.exit(0);
