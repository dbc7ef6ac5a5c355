// The Node.js reference for agent_tools_bench.cpp: JSON.stringify of the same values the C++ side
// builds and encodes. Prints one JSON line: the median microseconds per encoding and the length
// of the text, so the two sides can be seen to write the same bytes.
//
//   node tool_list_baseline.mjs tools <golden folder> <iterations>
//   node tool_list_baseline.mjs files <entries> <iterations>

import { readFileSync } from 'node:fs';
import { join } from 'node:path';

const [kind, source, iterationsText] = process.argv.slice(2);
const iterations = Number(iterationsText ?? 2000);

// The whole tool list of a run: every set, the 19 extension tools included, in the C++ order.
function toolList(folder) {
  const files = ['agent_tools', 'task_board_tools', 'trading_agent_tools', 'cloudflare_pages_agent_tools',
    'crypto_tools', 'browser_and_search_tools', 'planning_profile_tools'];
  return files.flatMap((file) =>
    readFileSync(join(folder, `${file}.jsonl`), 'utf8').split('\n').filter((line) => line).map((line) => JSON.parse(line)));
}

// The same 10,000 entries as file_list_entries() in the C++ bench.
function fileList(count) {
  const entries = [];
  for (let i = 0; i < count; i++) {
    const dir = i % 7 === 0;
    const name = dir ? `module_${i}` : `file_${i}.rs`;
    entries.push({ path: `/home/user/project/src/group_${i % 50}/${name}`, name, is_file: !dir, is_dir: dir,
      size: dir ? 0 : (i * 7919) % 100000 });
  }
  return { result_type: 'list', path: '/home/user/project/src', entries, total_count: count };
}

const value = kind === 'tools' ? toolList(source) : fileList(Number(source));
let length = 0;
const samples = [];
for (let round = 0; round < 5; round++) {
  const start = process.hrtime.bigint();
  for (let i = 0; i < iterations; i++) length = JSON.stringify(value).length;
  samples.push(Number(process.hrtime.bigint() - start) / 1000 / iterations);
}
samples.sort((a, b) => a - b);
const bytes = Buffer.byteLength(JSON.stringify(value));
console.log(JSON.stringify({ median_us: samples[2], bytes, length }));
