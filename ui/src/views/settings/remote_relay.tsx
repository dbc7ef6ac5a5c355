// Remote control over the relay: this device's pairing code, the other device's pairing record,
// connecting and disconnecting, forgetting the device, the folder a paired device may work in,
// messages sent to it and the messages it sent.

import { useEffect, useState } from 'preact/hooks';

import { listen } from '../../bridge';
import { ErrorText } from '../../controls/error_text';
import { TextField } from '../../controls/text_field';
import { useAction } from '../../controls/use_action';
import { useLoaded } from '../../controls/use_loaded';
import { type BrivelPairingInfo, commands } from './commands';

const RELAY_EVENTS = ['brivel-connected', 'brivel-disconnected', 'brivel-unpaired'] as const;
// How often the status is read again while the session waits to join the relay again.
const RECONNECT_POLL_MS = 1000;
// The newest messages kept on the panel.
const KEPT_MESSAGES = 20;

type RelayMessage = { type?: string; data?: unknown };

// The event carries the message as any JSON value (null for one the desktop could not write).
function isRelayMessage(value: unknown): value is RelayMessage {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// A task for the paired device, in the relay protocol's form.
export function taskMessage(prompt: string) {
  return { type: 'Task', data: { task_id: crypto.randomUUID(), prompt, model: null, sandbox_path: null, params: null } };
}

function svgSource(svg: string) {
  return `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
}

export function RemoteRelayPanel() {
  const status = useLoaded(commands.brivelStatus);
  const folder = useLoaded(commands.brivelRemoteFolder);
  const [pairing, setPairing] = useState<BrivelPairingInfo | null>(null);
  const [peerRecord, setPeerRecord] = useState('');
  const [folderText, setFolderText] = useState<string | null>(null);
  const [messages, setMessages] = useState<RelayMessage[]>([]);
  const [taskPrompt, setTaskPrompt] = useState('');
  const action = useAction();

  useEffect(() => {
    const stops = RELAY_EVENTS.map((event) => listen(event, () => void status.reload()));
    stops.push(
      listen('brivel-message', (message) => {
        if (isRelayMessage(message)) setMessages((kept) => [message, ...kept].slice(0, KEPT_MESSAGES));
      }),
    );
    return () => stops.forEach((stop) => stop());
  }, []);

  // The session joins the relay again by itself and tells no one: the wait is counted down here
  // and the panel learns when it is back.
  const reconnecting = status.value?.state === 'reconnecting';
  useEffect(() => {
    if (!reconnecting) return;
    const timer = setTimeout(() => void status.reload(), RECONNECT_POLL_MS);
    return () => clearTimeout(timer);
  }, [reconnecting, status.value]);

  const run = (work: () => Promise<unknown>) =>
    action.run(async () => {
      try {
        await work();
      } finally {
        await status.reload();
      }
    });

  const state = status.value?.state ?? '';
  const connected = state === 'connected';
  const paired = status.value?.pairedDevice != null;
  const shownFolder = folderText ?? folder.value?.folder ?? '';
  return (
    <fieldset class="panel" data-panel="remote-relay">
      <legend>Remote device</legend>
      <p data-brivel-state={state}>
        {status.value
          ? `This device: ${status.value.deviceName ?? 'not set up yet'}. State: ${state}${
              status.value.transport ? ` over ${status.value.transport}` : ''
            }.`
          : status.error
            ? ''
            : 'Reading the status…'}
      </p>
      <p data-brivel-paired>
        {paired ? `Paired with ${status.value?.pairedName ?? ''} (${status.value?.pairedDevice ?? ''}).` : 'No device is paired.'}
      </p>
      {reconnecting && (
        <p data-brivel-reconnect>
          {status.value?.reconnectIn != null
            ? `The link to the relay broke; trying again in ${status.value.reconnectIn} s.`
            : 'The link to the relay broke; trying again now…'}
        </p>
      )}
      {status.value?.replayGuard && (
        <p class="warning" data-brivel-replay-guard>
          {status.value.replayGuard}
        </p>
      )}
      <ErrorText text={status.error} />
      <div class="field-row">
        <button
          data-brivel-show-code
          disabled={action.busy}
          onClick={() =>
            run(async () => {
              // The session is prepared first: a code exists only for a prepared device.
              status.setValue(await commands.brivelInit());
              setPairing(await commands.brivelPairGenerate());
            })
          }
        >
          Show this device's code
        </button>
        {connected || reconnecting ? (
          <button data-brivel-disconnect disabled={action.busy} onClick={() => run(commands.brivelDisconnect)}>
            Disconnect
          </button>
        ) : (
          <button data-brivel-connect disabled={action.busy || !paired} onClick={() => run(commands.brivelConnect)}>
            Connect
          </button>
        )}
        <button class="danger" data-brivel-unpair disabled={action.busy || !paired} onClick={() => run(commands.brivelUnpair)}>
          Unpair
        </button>
      </div>
      {pairing && (
        <div class="bridge-pairing" data-brivel-pairing>
          {pairing.qrSvg && <img src={svgSource(pairing.qrSvg)} alt="Pairing QR code" width={220} height={220} />}
          <dl>
            <dt>Name</dt>
            <dd>{pairing.deviceName}</dd>
            <dt>Pairing record</dt>
            <dd>
              <code data-brivel-qr-json>{pairing.qrJson}</code>
            </dd>
          </dl>
        </div>
      )}
      <div class="field-row">
        <label for="brivel-peer-record">The other device's pairing record</label>
        <textarea
          id="brivel-peer-record"
          rows={3}
          spellcheck={false}
          value={peerRecord}
          onInput={(event) => setPeerRecord((event.target as HTMLTextAreaElement).value)}
        />
        <button
          data-brivel-pair
          disabled={action.busy || peerRecord.trim() === ''}
          onClick={() =>
            run(async () => {
              await commands.brivelPairAccept(peerRecord.trim());
              setPeerRecord('');
            })
          }
        >
          Pair
        </button>
      </div>
      <h3>Folder for remote work</h3>
      <p>
        Tasks and tools a paired device asks for run only inside this folder.{' '}
        {folder.value?.folder ? '' : 'Remote work is off until a folder is set.'}
      </p>
      <TextField id="brivel-remote-folder" label="Folder" value={shownFolder} onInput={setFolderText} />
      <div class="field-row">
        <button
          data-brivel-save-folder
          disabled={action.busy || shownFolder.trim() === ''}
          onClick={() =>
            action.run(async () => {
              folder.setValue(await commands.brivelSetRemoteFolder(shownFolder.trim()));
              setFolderText(null);
            })
          }
        >
          Allow this folder
        </button>
        <button
          disabled={action.busy || !folder.value?.folder}
          onClick={() =>
            action.run(async () => {
              folder.setValue(await commands.brivelSetRemoteFolder(null));
              setFolderText(null);
            })
          }
        >
          Turn remote work off
        </button>
      </div>
      <ErrorText text={folder.error} />
      <h3>Send the device a message</h3>
      <TextField id="brivel-task-prompt" label="Task for the device" value={taskPrompt} onInput={setTaskPrompt} />
      <div class="field-row">
        <button
          data-brivel-send-task
          disabled={action.busy || !connected || taskPrompt.trim() === ''}
          onClick={() =>
            action.run(async () => {
              await commands.brivelSend(taskMessage(taskPrompt.trim()));
              setTaskPrompt('');
            })
          }
        >
          Send task
        </button>
        <button
          data-brivel-ask-status
          disabled={action.busy || !connected}
          onClick={() => action.run(() => commands.brivelSend({ type: 'StatusQuery', data: { request_id: crypto.randomUUID() } }))}
        >
          Ask for its status
        </button>
      </div>
      <h3>Messages from the device</h3>
      {messages.length > 0 ? (
        <ul data-brivel-messages>
          {messages.map((message, index) => (
            <li key={index}>
              <strong>{message.type ?? 'message'}</strong> <code>{JSON.stringify(message.data)}</code>
            </li>
          ))}
        </ul>
      ) : (
        <p>None yet.</p>
      )}
      <ErrorText text={action.error} />
    </fieldset>
  );
}
