// An instant loopback stand-in for the xAI Responses interface, for the 50-turn benchmark: every
// turn before the last asks for the no-op tool; the last answers in text. Turns are counted by
// the previous response id ("r<N>"). Prints its port, then serves until killed.
import http from 'node:http';

const TURNS = Number(process.env.TURNS ?? 50);

function event(name, data) {
  return `event: ${name}\ndata: ${JSON.stringify(data)}\n\n`;
}

const server = http.createServer((req, res) => {
  const chunks = [];
  req.on('data', (chunk) => chunks.push(chunk));
  req.on('end', () => {
    const body = JSON.parse(Buffer.concat(chunks).toString('utf8'));
    const previous = body.previous_response_id ?? 'r0';
    const turn = Number(previous.slice(1)) + 1;
    const output = turn < TURNS
      ? [{ type: 'function_call', id: `fc${turn}`, call_id: `call${turn}`, name: 'noop', arguments: '{}', status: 'completed' }]
      : [{ type: 'message', id: 'msg', role: 'assistant', status: 'completed', content: [{ type: 'output_text', text: 'done', annotations: [] }] }];
    const response = { id: `r${turn}`, object: 'response', status: 'completed', model: body.model, output,
      usage: { input_tokens: 100, output_tokens: 10, total_tokens: 110 } };
    res.writeHead(200, { 'Content-Type': 'text/event-stream' });
    res.write(event('response.created', { type: 'response.created', response: { ...response, status: 'in_progress', output: [] } }));
    if (turn >= TURNS) res.write(event('response.output_text.delta', { type: 'response.output_text.delta', delta: 'done' }));
    res.end(event('response.completed', { type: 'response.completed', response }));
  });
});
server.listen(0, '127.0.0.1', () => console.log(server.address().port));
