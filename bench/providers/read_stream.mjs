// The reference reader: the provider's own SDK streaming one message from the loopback fake and
// assembling it, as the agent loop does with its reader.
import Anthropic from '@anthropic-ai/sdk';

const baseURL = process.argv[2];
const client = new Anthropic({ apiKey: 'bench-key', baseURL, maxRetries: 0 });
const stream = client.messages.stream({
  model: 'claude-sonnet-4-5',
  max_tokens: 1024,
  system: 'be brief',
  messages: [{ role: 'user', content: 'do the task' }],
});
const message = await stream.finalMessage();
const text = message.content.map((block) => (block.type === 'text' ? block.text.length : 0)).reduce((a, b) => a + b, 0);
if (text === 0) process.exit(1);
