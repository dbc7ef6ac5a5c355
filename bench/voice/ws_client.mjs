// The reference side of the voice benchmarks: npm ws against the same WebSocket fake.
//   receive <url> <N>: parses each message and prints the process.hrtime of each audio delta's
//     arrival (CLOCK_MONOTONIC, as the fake's send times), one a line, after N of them;
//   send <url> <N>: on the fake's "go", sends N input_audio_buffer.append messages of the same
//     100 ms 24 kHz PCM16 chunk the C++ side sends.
import WebSocket from 'ws';

const [mode, url, countText] = process.argv.slice(2);
const count = Number(countText);

function pcmChunk(millis) {
  const samples = 24 * millis;
  const bytes = Buffer.alloc(samples * 2);
  for (let i = 0; i < samples; ++i) bytes.writeInt16LE(8000 * (Math.floor((i * 440) / 24000) % 2 ? 1 : -1), i * 2);
  return bytes.toString('base64');
}

const socket = new WebSocket(url, { headers: { Authorization: 'Bearer bench-key' } });
socket.on('open', () => socket.send(JSON.stringify({ type: 'session.update', session: {} })));

if (mode === 'receive') {
  const arrived = [];
  socket.on('message', (data) => {
    const at = process.hrtime.bigint();
    const event = JSON.parse(data.toString());
    if (event.type !== 'response.output_audio.delta') return;
    arrived.push(at);
    if (arrived.length === count) {
      process.stdout.write(arrived.join('\n') + '\n');
      socket.close();
    }
  });
} else {
  const audio = pcmChunk(100);
  socket.on('message', (data) => {
    if (data.toString() !== 'go') return;
    for (let i = 0; i < count; ++i) socket.send(JSON.stringify({ type: 'input_audio_buffer.append', audio }));
    socket.close();
  });
}
