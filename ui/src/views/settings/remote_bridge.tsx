// The local remote bridge: a paired phone or computer drives the agent over a WebSocket on this
// machine's network. Start and stop it, pair a device with the QR code, forget devices, and
// hold the agent with the kill switch.

import QRCode from 'qrcode';
import { useEffect, useState } from 'preact/hooks';

import { listen } from '../../bridge';
import { ErrorText } from '../../controls/error_text';
import { TextField } from '../../controls/text_field';
import { useAction } from '../../controls/use_action';
import { useLoaded } from '../../controls/use_loaded';
import { type BridgePairingData, commands } from './commands';

const BRIDGE_EVENTS = [
  'bridge-device-paired',
  'bridge-client-connected',
  'bridge-client-disconnected',
  'bridge-kill-switch',
] as const;

function portOf(text: string): number | null {
  const trimmed = text.trim();
  if (trimmed === '') return null;
  const port = Number(trimmed);
  return Number.isInteger(port) && port >= 0 && port <= 65535 ? port : Number.NaN;
}

function timeOf(seconds: number) {
  return new Date(seconds * 1000).toLocaleTimeString();
}

export function RemoteBridgePanel() {
  const status = useLoaded(commands.bridgeStatus);
  const devices = useLoaded(commands.pairedDevices);
  const [port, setPort] = useState('9849');
  const [pairing, setPairing] = useState<BridgePairingData | null>(null);
  const [qr, setQr] = useState<string | null>(null);
  // The port waiting on the user's answer to opening the local network.
  const [asking, setAsking] = useState<{ port: number | null } | null>(null);
  const tunnel = useLoaded(commands.tunnelUrl);
  const cloudflared = useLoaded(commands.checkTunnel);
  const action = useAction();

  const refresh = () => Promise.all([status.reload(), devices.reload(), tunnel.reload()]);
  useEffect(() => {
    const stops = BRIDGE_EVENTS.map((event) => listen(event, () => void refresh()));
    return () => stops.forEach((stop) => stop());
  }, []);

  useEffect(() => {
    if (!pairing) {
      setQr(null);
      return;
    }
    let current = true;
    // The device reads the whole pairing record from the code.
    QRCode.toDataURL(JSON.stringify(pairing), { margin: 1, width: 220 })
      .then((url) => current && setQr(url))
      .catch(() => current && setQr(null));
    return () => {
      current = false;
    };
  }, [pairing]);

  const chosenPort = () => {
    const value = portOf(port);
    if (Number.isNaN(value)) throw new Error('The port must be a whole number from 0 to 65535.');
    return value;
  };
  const run = (work: () => Promise<unknown>) =>
    action.run(async () => {
      try {
        await work();
      } finally {
        await refresh();
      }
    });

  // The first start on every interface asks first; the answer is kept in the bridge settings.
  const start = () =>
    run(async () => {
      const chosen = chosenPort();
      if (status.value?.networkAllowed === true) await commands.startBridge(chosen);
      else setAsking({ port: chosen });
    });
  const openNetwork = () => {
    const chosen = asking?.port ?? null;
    setAsking(null);
    void run(() => commands.startBridge(chosen, true));
  };

  const running = status.value?.running === true;
  const killSwitch = status.value?.killSwitch ?? 'active';
  return (
    <fieldset class="panel" data-panel="remote-bridge">
      <legend>Remote bridge</legend>
      <p data-bridge-status>
        {status.value
          ? running
            ? `Running on ${status.value.address ?? ''}${status.value.lanIp ? ` (LAN address ${status.value.lanIp})` : ''}.`
            : 'Stopped.'
          : status.error
            ? ''
            : 'Reading the status…'}
      </p>
      {running && (
        <p class="warning" data-bridge-open>
          The bridge is open to the local network: it listens on every interface without encryption. Pair only
          devices you trust, and stop it when you are done.
        </p>
      )}
      <ErrorText text={status.error} />
      <div class="field-row">
        <TextField id="bridge-port" label="Port" value={port} onInput={setPort} />
        {running ? (
          <button disabled={action.busy} onClick={() => run(async () => {
            await commands.stopBridge();
            setPairing(null);
          })}>
            Stop bridge
          </button>
        ) : (
          <button disabled={action.busy || asking !== null} onClick={start}>
            Start bridge
          </button>
        )}
        <button disabled={action.busy} onClick={() => run(async () => setPairing(await commands.pairingData(chosenPort())))}>
          Pair a device
        </button>
      </div>
      {asking && (
        <div class="dialog-backdrop">
          <div class="dialog" role="dialog" aria-modal="true" aria-label="Open the bridge to the local network" data-dialog="bridge-network">
            <h2>Open the bridge to the local network?</h2>
            <p>
              The bridge listens on every network interface of this computer: devices on the local network can connect
              to it, and the traffic is not encrypted. Only paired devices can drive the agent.
            </p>
            <div class="row">
              <button class="primary" onClick={openNetwork}>Open and start</button>
              <button onClick={() => setAsking(null)}>Cancel</button>
            </div>
          </div>
        </div>
      )}
      {pairing && (
        <div class="bridge-pairing" data-bridge-pairing>
          {qr && <img src={qr} alt="Pairing QR code" width={220} height={220} />}
          <dl>
            <dt>Address</dt>
            <dd data-bridge-url>{pairing.bridgeUrl}</dd>
            <dt>Pairing code</dt>
            <dd>
              <code data-pairing-code>{pairing.pairingCode}</code>
            </dd>
            <dt>Expires</dt>
            <dd>{timeOf(pairing.expiresAt)} (the code serves one device)</dd>
          </dl>
        </div>
      )}
      <h3>Kill switch: <span data-kill-switch>{killSwitch}</span></h3>
      <div class="field-row">
        <button disabled={action.busy} onClick={() => run(commands.pauseAgent)}>Pause</button>
        <button disabled={action.busy} onClick={() => run(commands.resumeAgent)}>Resume</button>
        <button disabled={action.busy} onClick={() => run(commands.resetKillSwitch)}>Reset</button>
        <button class="danger" disabled={action.busy} onClick={() => run(commands.killAgent)}>Kill</button>
      </div>
      <h3>Quick tunnel</h3>
      <p data-bridge-tunnel>
        {tunnel.value
          ? <>Reachable from anywhere at <code>{tunnel.value}</code>.</>
          : cloudflared.value === false
            ? 'Install cloudflared to reach the bridge from outside the local network.'
            : 'No tunnel.'}
      </p>
      <div class="field-row">
        {tunnel.value ? (
          <button disabled={action.busy} onClick={() => run(commands.stopTunnel)}>Stop tunnel</button>
        ) : (
          <button disabled={action.busy || !running} onClick={() => run(commands.startTunnel)}>Start tunnel</button>
        )}
      </div>
      <h3>Connected clients</h3>
      {status.value && status.value.connectedClients.length > 0 ? (
        <ul data-bridge-clients>
          {status.value.connectedClients.map((client) => (
            <li key={`${client.deviceId}-${client.addr}`}>
              {client.deviceName} from {client.addr}, since {timeOf(client.connectedAt)}
            </li>
          ))}
        </ul>
      ) : (
        <p>No device is connected.</p>
      )}
      <h3>Paired devices</h3>
      <ErrorText text={devices.error} />
      {devices.value && devices.value.length > 0 ? (
        <ul data-paired-devices>
          {devices.value.map((device) => (
            <li key={device.device_id} data-device-id={device.device_id}>
              {device.device_name} <small>paired {timeOf(device.paired_at)}</small>{' '}
              <button
                disabled={action.busy}
                onClick={() => run(() => commands.removePairedDevice(device.device_id))}
              >
                Remove
              </button>
            </li>
          ))}
        </ul>
      ) : (
        <p>No device is paired.</p>
      )}
      <ErrorText text={action.error} />
    </fieldset>
  );
}
