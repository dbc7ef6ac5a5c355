// Stored conversations, newest first, with their incognito marks and their messages.

import { useCallback, useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { count } from '../../controls/numbers';
import { useAction } from '../../controls/use_action';
import { useLoaded } from '../../controls/use_loaded';
import { Field } from '../activity/parts';
import { CONVERSATION_PAGE, type KnowledgeMessage, memoryCommands } from './commands';
import { Markdown } from '../../controls/markdown';

export function ConversationsTab() {
  const [source, setSource] = useState('');
  const [applied, setApplied] = useState('');
  const [offset, setOffset] = useState(0);
  const load = useCallback(() => memoryCommands.conversations(offset, applied), [offset, applied]);
  const page = useLoaded(load);
  const [open, setOpen] = useState<{ id: string; messages: KnowledgeMessage[] } | null>(null);
  const acting = useAction();

  const show = (id: string) => acting.run(async () => setOpen({ id, messages: await memoryCommands.messages(id) }));
  const mark = (id: string, incognito: boolean) =>
    acting.run(async () => {
      await memoryCommands.setIncognito(id, incognito);
      await page.reload();
    });

  return (
    <div data-tab="conversations">
      <Field id="conversation-source" label="Source" placeholder="every source" value={source} onInput={setSource} />
      <div class="row">
        <button
          onClick={() => {
            setApplied(source);
            setOffset(0);
          }}
        >
          Apply
        </button>
      </div>
      <ErrorText text={page.error ?? acting.error} />
      {page.value && page.value.length === 0 && <p class="muted">No conversations.</p>}
      {page.value && page.value.length > 0 && (
        <table class="usage-table" data-rows="conversations">
          <thead>
            <tr>
              <th scope="col">Title</th>
              <th scope="col">Source</th>
              <th scope="col">Model</th>
              <th scope="col">Messages</th>
              <th scope="col">Updated</th>
              <th scope="col">Incognito</th>
            </tr>
          </thead>
          <tbody>
            {page.value.map((conversation) => (
              <tr key={conversation.id} data-conversation={conversation.id}>
                <th scope="row">
                  <button class="link" onClick={() => void show(conversation.id)}>
                    {conversation.title || conversation.id}
                  </button>
                </th>
                <td>{conversation.source}</td>
                <td>{conversation.model}</td>
                <td>{count(conversation.message_count)}</td>
                <td>{conversation.updated_at}</td>
                <td>
                  <input
                    type="checkbox"
                    aria-label={`Incognito: ${conversation.title || conversation.id}`}
                    checked={conversation.incognito}
                    disabled={acting.busy}
                    onChange={(event) => void mark(conversation.id, (event.target as HTMLInputElement).checked)}
                  />
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <div class="row">
        <button disabled={offset === 0} onClick={() => setOffset(Math.max(0, offset - CONVERSATION_PAGE))}>
          Newer
        </button>
        <button
          disabled={!page.value || page.value.length < CONVERSATION_PAGE}
          onClick={() => setOffset(offset + CONVERSATION_PAGE)}
        >
          Older
        </button>
      </div>
      {open && (
        <fieldset class="panel" data-panel="messages">
          <legend>Messages</legend>
          {open.messages.length === 0 && <p class="muted">No messages.</p>}
          <ol class="messages">
            {open.messages.map((message) => (
              <li key={message.id} data-role={message.role}>
                <strong>{message.role}</strong>
                {message.tool_name && <span class="muted"> · {message.tool_name}</span>}
                {/* A model's answer is Markdown; the user's own words and tool output are shown as typed. */}
                {message.role === 'assistant' ? (
                  <div class="text-block">
                    <Markdown text={message.content} />
                  </div>
                ) : (
                  <pre class="text-block">{message.content}</pre>
                )}
              </li>
            ))}
          </ol>
        </fieldset>
      )}
    </div>
  );
}
