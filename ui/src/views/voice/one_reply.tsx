import { useState } from 'preact/hooks';

import type { AnswerOf } from '../../bridge';
import { ErrorText } from '../../controls/error_text';
import { counted } from '../../controls/plural';
import { useAction } from '../../controls/use_action';
import { voiceCommands } from './commands';

type Reply = AnswerOf<'grok_voice_send'>;

// One spoken reply without opening a session: the text asked, the model's answer and what it said.
export function OneReply({ voice }: { voice: string }) {
  const [text, setText] = useState('');
  const [reply, setReply] = useState<Reply | null>(null);
  const action = useAction();
  const ask = (event: Event) => {
    event.preventDefault();
    const said = text;
    if (!said.trim()) return;
    return action.run(async () => {
      setReply(null);
      setReply(await voiceCommands.reply(said, voice));
    });
  };
  return (
    <fieldset class="panel" data-panel="voice-one-reply">
      <legend>One reply</legend>
      <form class="row voice-one-reply" onSubmit={ask}>
        <input
          type="text"
          class="voice-one-text"
          value={text}
          placeholder="Ask once, without a session"
          onInput={(e) => setText((e.target as HTMLInputElement).value)}
        />
        <button type="submit" disabled={action.busy || !text.trim()}>
          Ask
        </button>
      </form>
      <ErrorText text={action.error} />
      {reply && (
        <div class="voice-one-answer">
          <p>{reply.text || <span class="empty">No text in the reply.</span>}</p>
          {reply.audioTranscript !== null && <p class="voice-one-transcript">Spoken: {reply.audioTranscript}</p>}
          <p class="holds">
            {reply.model}
            {reply.toolCalls.length > 0 && ` · ${counted(reply.toolCalls.length, 'tool call')} (not run)`}
          </p>
        </div>
      )}
    </fieldset>
  );
}
