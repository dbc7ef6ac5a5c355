import { useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { useAction } from '../../controls/use_action';
import { voiceCommands } from './commands';

// The output of a function call that nothing on this machine answers (tools switched off, or a
// call still waiting), typed by the user and sent to the model, which then goes on speaking.
export function CallOutput({ callId, onSent }: { callId: string; onSent: (output: string) => void }) {
  const [output, setOutput] = useState('');
  const action = useAction();
  const send = (event: Event) => {
    event.preventDefault();
    const text = output;
    return action.run(async () => {
      await voiceCommands.sendOutput(callId, text);
      setOutput('');
      onSent(text);
    });
  };
  return (
    <form class="row voice-call-output" onSubmit={send}>
      <input
        type="text"
        value={output}
        placeholder="Output for this call"
        onInput={(e) => setOutput((e.target as HTMLInputElement).value)}
      />
      <button type="submit" disabled={action.busy}>
        Send output
      </button>
      <ErrorText text={action.error} />
    </form>
  );
}
