// The reference side of the page-text benchmark: a page read from standard input (curl fetches
// it) turned into plain text by html-to-text.
import { convert } from 'html-to-text';

const chunks = [];
for await (const chunk of process.stdin) chunks.push(chunk);
const text = convert(Buffer.concat(chunks).toString('utf8'), { wordwrap: false });
if (text.length === 0) process.exit(1);
process.stdout.write(String(text.length));
