// An instant loopback stand-in for the OpenAI Responses interface as a research mission uses it:
// the searcher's first eight turns ask for the no-op tool (each leaves one finding), the writer's
// first turn calls write_document, every other turn answers in text. Turns are counted by the
// tool results the request carries. Prints its port, then serves until killed.
import http from 'node:http';

const SEARCHES = Number(process.env.SEARCHES ?? 8);
const DOCUMENT = '# Bench report\n\n' + 'A line of the finished document.\n'.repeat(40);

function event(name, data) {
  return `event: ${name}\ndata: ${JSON.stringify(data)}\n\n`;
}

const call = (turn, name, args) => ({
  type: 'function_call', id: `fc${turn}`, call_id: `call${turn}`, name, arguments: JSON.stringify(args), status: 'completed',
});

const server = http.createServer((req, res) => {
  const chunks = [];
  req.on('data', (chunk) => chunks.push(chunk));
  req.on('end', () => {
    const body = JSON.parse(Buffer.concat(chunks).toString('utf8'));
    const results = (Array.isArray(body.input) ? body.input : []).filter((item) => item?.type === 'function_call_output');
    const turn = results.length + 1;
    const tools = (body.tools ?? []).map((tool) => tool.name);
    let output;
    if (tools.includes('quick_answer') && turn <= SEARCHES) output = [call(turn, 'noop', { query: `topic ${turn}` })];
    else if (tools.includes('write_document') && turn === 1) output = [call(turn, 'write_document', { content: DOCUMENT })];
    else output = [{ type: 'message', id: 'msg', role: 'assistant', status: 'completed', content: [{ type: 'output_text', text: 'done', annotations: [] }] }];
    const response = { id: `r${turn}`, object: 'response', status: 'completed', model: body.model, output,
      usage: { input_tokens: 100, output_tokens: 10, total_tokens: 110 } };
    res.writeHead(200, { 'Content-Type': 'text/event-stream' });
    res.write(event('response.created', { type: 'response.created', response: { ...response, status: 'in_progress', output: [] } }));
    res.end(event('response.completed', { type: 'response.completed', response }));
  });
});
server.listen(0, '127.0.0.1', () => console.log(server.address().port));
