// An instant loopback stand-in for the xAI chat-completions interface: every request is answered
// at once with a final text and its usage, so a mission worker ends after one turn. GET
// /connections answers how many connections carried completions since it was last asked. Prints
// its port, then serves until killed.
import http from 'node:http';

const carried = new WeakSet();
let connections = 0;

const server = http.createServer((req, res) => {
  if (req.method === 'GET' && req.url === '/connections') {
    res.writeHead(200, { 'Content-Type': 'text/plain' });
    res.end(String(connections));
    connections = 0;
    return;
  }
  if (!carried.has(req.socket)) {
    carried.add(req.socket);
    connections += 1;
  }
  const chunks = [];
  req.on('data', (chunk) => chunks.push(chunk));
  req.on('end', () => {
    const body = JSON.parse(Buffer.concat(chunks).toString('utf8'));
    const answer = JSON.stringify({
      id: 'c', object: 'chat.completion', model: body.model,
      choices: [{ index: 0, message: { role: 'assistant', content: 'done' }, finish_reason: 'stop' }],
      usage: { prompt_tokens: 100, completion_tokens: 10, total_tokens: 110 },
    });
    res.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(answer) });
    res.end(answer);
  });
});
server.keepAliveTimeout = 60000;
server.listen(0, '127.0.0.1', () => console.log(server.address().port));
