// A device of the local remote bridge. `pair URL CODE ID NAME` pairs with a pairing code;
// `auth URL TOKEN` authenticates with a device token. Every frame received is printed as one
// line; frames to send are read one a line from standard input. It ends when the bridge closes
// the connection, or after "kill.broadcast" when told `--until-kill`.
import readline from 'node:readline';
import WebSocket from 'ws';

const [mode, url, secret, id = 'node-device', name = 'Node device'] = process.argv.slice(2);
const untilKill = process.argv.includes('--until-kill');
const ws = new WebSocket(url);
ws.on('open', () => {
  const first =
    mode === 'pair'
      ? { type: 'pair.complete', payload: { pairingCode: secret, deviceId: id, deviceName: name, publicKey: 'device-key' } }
      : { type: 'auth', payload: { token: secret } };
  ws.send(JSON.stringify(first));
  readline.createInterface({ input: process.stdin }).on('line', (line) => line && ws.send(line));
});
ws.on('message', (data) => {
  const text = data.toString();
  console.log(text);
  if (untilKill && JSON.parse(text).type === 'kill.broadcast') ws.close();
});
ws.on('close', () => process.exit(0));
ws.on('error', (error) => {
  console.error(error.message);
  process.exit(1);
});
