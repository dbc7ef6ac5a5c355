// Carries JSON-RPC lines between standard input and output and a Streamable HTTP MCP endpoint, so
// that our stdio client meets the conformance tool's HTTP scenario servers. It relays messages
// only: every request, answer and notification is our client's own. Argument: the endpoint.
import { createInterface } from 'node:readline';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';

const transport = new StreamableHTTPClientTransport(new URL(process.argv[2]));
const initializeIds = new Set();
transport.onmessage = (message) => {
  // The HTTP transport names the agreed version in a header of every later request.
  if (initializeIds.delete(message.id) && message.result?.protocolVersion) {
    transport.setProtocolVersion(message.result.protocolVersion);
  }
  process.stdout.write(JSON.stringify(message) + '\n');
};
transport.onerror = (error) => process.stderr.write(`bridge: ${error}\n`);
await transport.start();

let sending = Promise.resolve();
const lines = createInterface({ input: process.stdin });
lines.on('line', (line) => {
  const message = JSON.parse(line);
  if (message.method === 'initialize') initializeIds.add(message.id);
  sending = sending.then(() => transport.send(message)).catch((error) => process.stderr.write(`bridge: ${error}\n`));
});
lines.on('close', async () => {
  await sending;
  await transport.close();
  process.exit(0);
});
