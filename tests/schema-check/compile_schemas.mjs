// Compiles the "parameters" schema of every function tool in the given folder's .jsonl lists with
// ajv in strict mode, so a keyword typo or a malformed schema fails the test.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import Ajv from 'ajv';

const folder = process.argv[2];
const ajv = new Ajv({ strict: true, allErrors: true });
let compiled = 0;
let failures = 0;
for (const file of readdirSync(folder).filter((name) => name.endsWith('.jsonl')).sort()) {
  const lines = readFileSync(join(folder, file), 'utf8').split('\n').filter((line) => line.length > 0);
  for (const line of lines) {
    const entry = JSON.parse(line);
    if (!('parameters' in entry)) continue;
    try {
      ajv.compile(entry.parameters);
      compiled += 1;
    } catch (error) {
      failures += 1;
      console.error(`${file} ${entry.name}: ${error.message}`);
    }
  }
}
console.log(`${compiled} schemas compiled, ${failures} failed`);
process.exit(failures === 0 && compiled > 0 ? 0 : 1);
