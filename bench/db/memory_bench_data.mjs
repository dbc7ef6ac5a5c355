// The data and statements memory_bench.cpp uses, for the Node.js reference: the same
// pseudo-random facts (a 32-bit linear congruential generator, 32-bit float components) and the
// schema read from src/db/core_schema.cpp, so both sides build identical stores.

import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const FACTS = 10000;
export const DIMENSION = 768;
export const PROJECTS = ["alpha", "beta", "gamma"];
const WORDS = [
  "alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india", "juliet",
  "kilo", "lima", "mike", "november", "oscar", "papa", "quebec", "romeo", "sierra", "tango",
  "uniform", "victor", "whiskey", "xray", "yankee", "zulu", "amber", "basil", "cedar", "dune",
  "ember", "fjord", "grove", "harbor", "island", "jungle", "kettle", "lantern", "meadow", "nectar",
  "orchid", "pepper", "quartz", "river", "saddle", "timber", "umber", "valley", "willow", "yarrow",
];

function vector(seed) {
  let x = seed >>> 0;
  const out = new Array(DIMENSION);
  for (let i = 0; i < DIMENSION; i++) {
    x = (Math.imul(x, 1664525) + 1013904223) >>> 0;
    out[i] = Math.fround(x / 4294967296 - 0.5);
  }
  return out;
}

export function factRows(start, n) {
  const rows = [];
  for (let i = start; i < start + n; i++) {
    rows.push({
      content: `Fact ${i} mentions ${WORDS[i % 50]} and ${WORDS[(i * 7 + 3) % 50]}`,
      category: i % 3 === 0 ? "pattern" : "fact",
      scope: "global",
      tags: [WORDS[i % 50]],
      active: true,
      embedding: vector(i + 1),
    });
  }
  return rows;
}

export const queryVector = () => vector(424242);

const COLUMNS = "id, content, category, scope, tags, confidence, created_at";
export const textStatement = () =>
  `SELECT ${COLUMNS}, search::score(0) AS relevance FROM memory_fact WHERE active = true AND (content @0@ $q OR tags CONTAINS $q) ORDER BY relevance DESC, created_at DESC LIMIT 10;`;
export const hybridStatement = () =>
  `search::rrf([(SELECT ${COLUMNS}, vector::distance::knn() AS distance FROM memory_fact WHERE active = true AND embedding <|20,40|> $vector ORDER BY distance), (SELECT ${COLUMNS}, search::score(0) AS text_score FROM memory_fact WHERE active = true AND content @0@ $q ORDER BY text_score DESC LIMIT 20)], 10, 60);`;

// The schema's statement groups, by the array that holds them.
function schemaGroups() {
  const here = path.dirname(fileURLToPath(import.meta.url));
  const source = fs.readFileSync(path.join(here, "../../src/db/core_schema.cpp"), "utf8");
  const groups = {};
  for (const part of source.split("constexpr SchemaGroup ").slice(1)) {
    const name = part.slice(0, part.indexOf("["));
    groups[name] = [...part.matchAll(/R"sql\(([\s\S]*?)\)sql"/g)].map((m) => m[1]).join("\n");
  }
  return groups;
}

export const registrySchema = () => schemaGroups().kRegistry;
export const memorySchema = () => {
  const groups = schemaGroups();
  return Object.keys(groups).filter((name) => name !== "kRegistry").map((name) => groups[name]).join("\n");
};
