// The reference of bridge_bench: a minimal server on the npm ws package that answers the frames
// the benchmark sends as the bridge does. The first frame must be {"type":"auth"} with a device
// token, checked as the bridge checks it (an Ed25519 JWT of the bridge's key, not expired, of a
// paired device); then "status" gets "status.response". Prints its port as one line of JSON and
// runs until standard input ends.
//
//   node ws_reference.mjs PUBLIC_KEY DEVICE_ID   (the key as unpadded URL-safe base64)
import { createPublicKey, verify } from "node:crypto";

import { WebSocketServer } from "../../tests/fakes/bridge-device/node_modules/ws/wrapper.mjs";

const [publicKey, deviceId] = process.argv.slice(2);
const key = createPublicKey({ key: { kty: "OKP", crv: "Ed25519", x: publicKey }, format: "jwk" });
const paired = new Set([deviceId]);
let connected = 0;

function checkToken(token) {
  const parts = typeof token === "string" ? token.split(".") : [];
  if (parts.length !== 3) return null;
  const signed = Buffer.from(`${parts[0]}.${parts[1]}`);
  if (!verify(null, signed, key, Buffer.from(parts[2], "base64url"))) return null;
  const claims = JSON.parse(Buffer.from(parts[1], "base64url").toString());
  if (!(claims.exp > Date.now() / 1000) || !paired.has(claims.sub)) return null;
  return claims;
}

const server = new WebSocketServer({ host: "0.0.0.0", port: 0 });
server.on("connection", (ws) => {
  let device = null;
  ws.on("message", (data, isBinary) => {
    if (isBinary) return;
    let message;
    try {
      message = JSON.parse(data.toString());
    } catch {
      message = { type: "auth", payload: { token: data.toString() } };
    }
    if (!device) {
      const claims = message.type === "auth" ? checkToken(message.payload?.token) : null;
      if (!claims) {
        ws.send(JSON.stringify({ type: "error", payload: { message: "auth failed" } }));
        ws.close();
        return;
      }
      device = claims.sub;
      connected += 1;
      ws.send(JSON.stringify({ type: "auth.success", payload: { deviceId: device, killSwitch: "active" } }));
      return;
    }
    if (message.type === "status") {
      ws.send(JSON.stringify({ type: "status.response", payload: { connectedClients: connected, killSwitch: "active" } }));
    } else {
      ws.send(JSON.stringify({ type: "error", payload: { message: `unknown message type: ${message.type}` } }));
    }
  });
  ws.on("close", () => {
    if (device) connected -= 1;
  });
});
server.on("listening", () => console.log(JSON.stringify({ port: server.address().port })));
process.stdin.on("data", () => {});
process.stdin.on("end", () => process.exit(0));
