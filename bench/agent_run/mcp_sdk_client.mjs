// The reference of the tools/call benchmark: the MCP SDK's stdio client starting the reference
// server and calling its echo tool N times. Arguments: the server's script, N.
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const [script, count] = process.argv.slice(2);
const client = new Client({ name: 'bench', version: '1.0.0' });
await client.connect(new StdioClientTransport({ command: 'node', args: [script, 'stdio'], stderr: 'ignore' }));
await client.listTools();
const started = process.hrtime.bigint();
for (let i = 0; i < Number(count); i += 1) {
  const result = await client.callTool({ name: 'echo', arguments: { message: `hi ${i}` } });
  if (result.content[0].text !== `Echo: hi ${i}`) throw new Error('bad echo');
}
const elapsed = Number(process.hrtime.bigint() - started) / 1e6;
console.error(`sdk: ${count} calls in ${elapsed.toFixed(1)} ms, ${(elapsed * 1000 / Number(count)).toFixed(1)} us per call`);
await client.close();
