// The reference for parse_bench.cpp: the npm tree-sitter package (its prebuilt Node.js binding)
// parses the same files with the same grammars and runs the same query texts, taken from the
// front ends' sources, over each tree, reading every capture's text. Prints one JSON line.
//
//   node parse_baseline.mjs <folder> [rounds]

import { createRequire } from "node:module";
import { readFileSync, readdirSync, statSync } from "node:fs";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(here, "../../grammars/package.json"));
const Parser = require("tree-sitter");

const grammars = {
  rust: [require("tree-sitter-rust"), "rust.cpp"],
  typescript: [require("tree-sitter-typescript").typescript, "typescript.cpp"],
  python: [require("tree-sitter-python"), "python.cpp"],
  zig: [require("@tree-sitter-grammars/tree-sitter-zig"), "zig.cpp"],
  go: [require("tree-sitter-go"), "go.cpp"],
  c: [require("tree-sitter-c"), "c.cpp"],
  cpp: [require("tree-sitter-cpp"), "cpp.cpp"],
  swift: [require("tree-sitter-swift"), "swift.cpp"],
};
const byExtension = {
  rs: "rust", ts: "typescript", tsx: "typescript", js: "typescript", jsx: "typescript", py: "python", zig: "zig",
  go: "go", c: "c", h: "c", cc: "cpp", hh: "cpp", cpp: "cpp", cxx: "cpp", "c++": "cpp", hpp: "cpp", hxx: "cpp",
  "h++": "cpp", ipp: "cpp", swift: "swift",
};

// The query texts are the raw strings of each front end's source.
const queries = {};
for (const [name, [language, source]] of Object.entries(grammars)) {
  const text = readFileSync(join(here, "../../src/ingest/languages", source), "utf8");
  const texts = [...text.matchAll(/R"\(([\s\S]*?)\)"/g)].map((m) => m[1]);
  queries[name] = texts.map((q) => new Parser.Query(language, q));
}

function walk(dir, out) {
  for (const name of readdirSync(dir)) {
    if (name.startsWith(".")) continue;
    const path = join(dir, name);
    const stat = statSync(path, { throwIfNoEntry: false });
    if (!stat) continue;
    if (stat.isDirectory()) walk(path, out);
    else if (stat.isFile()) {
      const dot = name.lastIndexOf(".");
      const language = dot > 0 ? byExtension[name.slice(dot + 1)] : undefined;
      if (language) out.push([path, language, stat.size]);
    }
  }
  return out;
}

const folder = process.argv[2];
const rounds = Number(process.argv[3] ?? 1);
const files = walk(folder, []);
const bytes = files.reduce((sum, f) => sum + f[2], 0);
const parser = new Parser();
let captures = 0;
const started = process.hrtime.bigint();
for (let round = 0; round < rounds; round++) {
  for (const [path, language] of files) {
    const text = readFileSync(path, "utf8");
    parser.setLanguage(grammars[language][0]);
    // The binding's default buffer is too small for large files.
    const tree = parser.parse(text, null, { bufferSize: Math.max(32 * 1024, text.length * 2 + 1) });
    for (const query of queries[language]) {
      for (const match of query.matches(tree.rootNode)) {
        for (const capture of match.captures) captures += capture.node.text.length > 0 ? 1 : 0;
      }
    }
  }
}
const seconds = Number(process.hrtime.bigint() - started) / 1e9;
console.log(JSON.stringify({ files: files.length, bytes, rounds, captures, seconds: +seconds.toFixed(3),
  files_per_s: +(files.length * rounds / seconds).toFixed(1), mb_per_s: +(bytes * rounds / 1e6 / seconds).toFixed(2) }));
