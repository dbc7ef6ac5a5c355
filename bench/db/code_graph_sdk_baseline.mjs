// The reference of code_graph_bench.cpp: the same graph and statements through the npm SDK on the
// same engine in memory. Reads commands a line at a time ("setup", "search N", "store N",
// "fused N", "quit") and answers each with one line (a median in milliseconds); "search-engine N"
// and "store-engine N" time the SDK's own encoded requests of "search" and "store" replayed on the
// engine alone (no encoding or decoding), which shows the engine's share.
import { createInterface } from "node:readline";

import { Surreal, RecordId } from "../../engine-host/node_modules/surrealdb/dist/surrealdb.mjs";
import { createNodeEngines } from "../../engine-host/node_modules/@surrealdb/node/dist/surrealdb-node.mjs";
import { loadEngine } from "../../engine-host/engine.mjs";

const FUNCTIONS = 10000;
const FIELDS = "id, name, file, qualified_id, line_start, line_end, language, tags, code";
const WORDS = ["alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india", "juliet", "kilo",
  "lima", "mike", "november", "oscar", "papa", "quebec", "romeo", "sierra", "tango", "uniform", "victor", "whiskey",
  "xray", "yankee", "zulu"];

function nameOf(i) {
  const second = WORDS[(i * 7 + 3) % 26];
  return WORDS[i % 26] + second[0].toUpperCase() + second.slice(1) + String(i);
}
function vectorOf(seed) {
  let x = seed >>> 0;
  const out = new Array(768);
  for (let i = 0; i < 768; i++) {
    x = (Math.imul(x, 1664525) + 1013904223) >>> 0;
    out[i] = Math.fround(x / 4294967296 - 0.5);
  }
  return out;
}
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
async function timed(times, run) {
  const samples = [];
  for (let i = 0; i < times; i++) {
    const started = process.hrtime.bigint();
    await run();
    samples.push(Number(process.hrtime.bigint() - started) / 1e6);
  }
  return median(samples);
}

// The code graph's schema as the application defines it (db/code_graph_schema.cpp): the engine's
// work per row depends on it (the computed caller_count is evaluated on every row a scan reads;
// the vectors have rows of their own, which the name search's scans never read).
const SCHEMA = `DEFINE TABLE IF NOT EXISTS code_function SCHEMAFULL;
DEFINE FIELD IF NOT EXISTS name ON code_function TYPE string;
DEFINE FIELD IF NOT EXISTS file ON code_function TYPE string;
DEFINE FIELD IF NOT EXISTS qualified_id ON code_function TYPE string;
DEFINE FIELD IF NOT EXISTS line_start ON code_function TYPE int;
DEFINE FIELD IF NOT EXISTS line_end ON code_function TYPE int;
DEFINE FIELD IF NOT EXISTS code ON code_function TYPE option<string>;
DEFINE FIELD IF NOT EXISTS language ON code_function TYPE string DEFAULT 'unknown';
DEFINE FIELD IF NOT EXISTS tags ON code_function TYPE option<array<string>>;
DEFINE FIELD IF NOT EXISTS created_at ON code_function TYPE datetime DEFAULT time::now();
DEFINE INDEX IF NOT EXISTS idx_codefn_name ON code_function FIELDS name;
DEFINE INDEX IF NOT EXISTS idx_codefn_file ON code_function FIELDS file;
DEFINE INDEX IF NOT EXISTS idx_codefn_qualified ON code_function FIELDS qualified_id;
DEFINE TABLE IF NOT EXISTS code_embedding SCHEMAFULL;
DEFINE FIELD IF NOT EXISTS function_ref ON code_embedding TYPE record<code_function> REFERENCE ON DELETE CASCADE;
DEFINE FIELD IF NOT EXISTS embedding ON code_embedding TYPE array<float>;
DEFINE INDEX IF NOT EXISTS hnsw_code_embedding ON code_embedding FIELDS embedding HNSW DIMENSION 768 DIST COSINE TYPE F32 EFC 150 M 12;
DEFINE ANALYZER IF NOT EXISTS code_analyzer TOKENIZERS camel, class, punct FILTERS lowercase, ascii;
DEFINE INDEX IF NOT EXISTS fts_codefn_name ON code_function FIELDS name FULLTEXT ANALYZER code_analyzer BM25;
DEFINE TABLE IF NOT EXISTS code_file SCHEMAFULL;
DEFINE FIELD IF NOT EXISTS path ON code_file TYPE string;
DEFINE FIELD IF NOT EXISTS language ON code_file TYPE string DEFAULT 'unknown';
DEFINE FIELD IF NOT EXISTS line_count ON code_file TYPE int DEFAULT 0;
DEFINE FIELD IF NOT EXISTS created_at ON code_file TYPE datetime DEFAULT time::now();
DEFINE INDEX IF NOT EXISTS idx_codefile_path ON code_file FIELDS path;
DEFINE TABLE IF NOT EXISTS code_calls TYPE RELATION FROM code_function TO code_function;
DEFINE FIELD IF NOT EXISTS weight ON code_calls TYPE int DEFAULT 1;
DEFINE FIELD IF NOT EXISTS call_type ON code_calls TYPE string DEFAULT 'direct';
DEFINE FIELD IF NOT EXISTS created_at ON code_calls TYPE datetime DEFAULT time::now();
DEFINE INDEX IF NOT EXISTS idx_call_unique ON code_calls FIELDS in, out UNIQUE;
DEFINE TABLE IF NOT EXISTS code_contains TYPE RELATION FROM code_file TO code_function;
DEFINE INDEX IF NOT EXISTS idx_contains_unique ON code_contains FIELDS in, out UNIQUE;
DEFINE FIELD IF NOT EXISTS caller_count ON code_function COMPUTED count(<-code_calls);`;

// The engine under the SDK, caught at its first request, and the encoded requests the SDK sends
// while `recording`: replaying them times the statements on the engine alone.
const native = loadEngine().SurrealNodeEngine;
let engine = null;
let recording = null;
const execute = native.prototype.execute;
native.prototype.execute = function (payload) {
  engine = this;
  if (recording) recording.push(Buffer.from(payload));
  return execute.call(this, payload);
};
// The requests `run` sends, recorded the first time under `name`.
const recordings = new Map();
async function recorded(name, run) {
  if (recordings.has(name)) return recordings.get(name);
  recording = [];
  await run();
  const payloads = recording;
  recording = null;
  recordings.set(name, payloads);
  return payloads;
}

const db = new Surreal({ engines: createNodeEngines() });
let ids = [];

async function setup() {
  await db.connect("mem://");
  await db.use({ namespace: "bench", database: "graph" });
  await db.query(SCHEMA);
  for (let start = 0; start < FUNCTIONS; start += 100) {
    const rows = [];
    for (let i = start; i < start + 100; i++) {
      const file = `src/dir${i % 50}/file${Math.floor(i / 2)}.go`;
      rows.push({ name: nameOf(i), file, qualified_id: `${file}::${nameOf(i)}`, line_start: 1 + (i % 2) * 10,
        line_end: 8 + (i % 2) * 10, language: "go", tags: ["export"] });
    }
    await db.query("INSERT INTO code_function $rows RETURN NONE;", { rows });
  }
  ids = (await db.query("SELECT id FROM code_function ORDER BY id;"))[0].map((row) => row.id);
}

const literal = (vector) => "[" + vector.join(", ") + "]";

async function store() {
  const chunks = [];
  for (let at = 0; at < ids.length; at += 50) {
    let text = "";
    const vars = {};
    for (let i = at; i < Math.min(ids.length, at + 50); i++) {
      const n = i - at;
      text += `IF record::exists($id${n}) { UPSERT type::record('code_embedding', record::id($id${n})) SET function_ref = $id${n}, embedding = $v${n} };\n`;
      vars[`id${n}`] = ids[i];
      vars[`v${n}`] = vectorOf(i + 1);
    }
    chunks.push({ text, vars });
  }
  for (let at = 0; at < chunks.length; at += 4) {
    await Promise.all(chunks.slice(at, at + 4).map((c) => db.query(c.text, c.vars)));
  }
}

const query = nameOf(4242).toLowerCase();
async function search() {
  const [rows] = await db.query(`SELECT ${FIELDS}, search::score(0) AS relevance FROM code_function WHERE name @0@ $q ORDER BY relevance DESC LIMIT 20;`, { q: query });
  if (rows.length === 0) {
    await db.query(`SELECT * FROM (SELECT ${FIELDS} FROM code_function WHERE string::contains(string::lowercase(name), $q)) ORDER BY name ASC LIMIT 20;`, { q: query });
  }
}
const probe = literal(vectorOf(77));
const VECTOR_FIELDS = FIELDS.split(", ").map((f) => (f === "id" ? "function_ref AS id" : `function_ref.${f} AS ${f}`)).join(", ");
const fused = `SELECT *, rrf_score AS score OMIT rrf_score FROM search::rrf([(SELECT ${VECTOR_FIELDS}, vector::distance::knn() AS distance FROM code_embedding WHERE embedding <|20,40|> ${probe} ORDER BY distance ASC), (SELECT ${FIELDS}, search::score(0) AS text_score FROM code_function WHERE name @0@ $q ORDER BY text_score DESC LIMIT 20)], 10, 60) ORDER BY score DESC;`;

const lines = createInterface({ input: process.stdin });
for await (const line of lines) {
  const [command, count] = line.trim().split(" ");
  const times = Number(count ?? 1);
  if (command === "quit") break;
  if (command === "setup") {
    await setup();
    console.log("ready");
  } else if (command === "search") {
    // The lower-cased name is no token of the camel-case analyzer: the substring stage answers, as in ours.
    console.log(await timed(times, search));
  } else if (command === "search-engine") {
    const payloads = await recorded("search", search);
    console.log(await timed(times, async () => {
      for (const payload of payloads) await engine.execute(payload);
    }));
  } else if (command === "store") {
    await db.query("REMOVE INDEX hnsw_code_embedding ON code_embedding;");
    const ms = await timed(times, store);
    await db.query("DEFINE INDEX IF NOT EXISTS hnsw_code_embedding ON code_embedding FIELDS embedding HNSW DIMENSION 768 DIST COSINE TYPE F32 EFC 150 M 12;");
    console.log(ms);
  } else if (command === "store-engine") {
    await db.query("REMOVE INDEX hnsw_code_embedding ON code_embedding;");
    const payloads = await recorded("store", store);
    const ms = await timed(times, async () => {
      for (let at = 0; at < payloads.length; at += 4) {
        await Promise.all(payloads.slice(at, at + 4).map((payload) => engine.execute(payload)));
      }
    });
    await db.query("DEFINE INDEX IF NOT EXISTS hnsw_code_embedding ON code_embedding FIELDS embedding HNSW DIMENSION 768 DIST COSINE TYPE F32 EFC 150 M 12;");
    console.log(ms);
  } else if (command === "fused") {
    console.log(await timed(times, () => db.query(fused, { q: "alpha" })));
  }
}
process.exit(0);
