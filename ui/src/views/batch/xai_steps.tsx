// An xAI batch built step by step: opened empty under a name, then filled with requests in as many
// rounds as wanted; it is followed with the batches submitted here.

import { useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { TextBlock } from '../../controls/text_block';
import { TextField } from '../../controls/text_field';
import { useAction } from '../../controls/use_action';
import type { BatchRequest } from '../../generated/commands';
import { rememberBatch } from '../../stores/batch_jobs';
import { batchCommands } from './commands';

// One chat request per non-empty line, numbered on from `first`, in the form xAI's batches take.
export function xaiRequests(text: string, model: string, first: number): BatchRequest[] {
  return text
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== '')
    .map((prompt, i) => ({
      batchRequestId: `request-${first + i}`,
      batchRequest: { chat_get_completion: { messages: [{ role: 'user', content: prompt }], model } },
    }));
}

export function XaiBatchSteps() {
  const [name, setName] = useState('');
  const [model, setModel] = useState('');
  const [batch, setBatch] = useState<{ id: string; added: number } | null>(null);
  const [prompts, setPrompts] = useState('');
  const action = useAction();

  const create = () =>
    action.run(async () => {
      const id = await batchCommands.create(name.trim());
      rememberBatch({ id, provider: 'xai', name: name.trim(), model: model.trim(), submittedAt: new Date().toISOString() });
      setBatch({ id, added: 0 });
    });
  const add = () =>
    action.run(async () => {
      if (!batch) return;
      const requests = xaiRequests(prompts, model.trim(), batch.added + 1);
      const sent = await batchCommands.addRequests(batch.id, requests);
      setBatch({ id: batch.id, added: batch.added + sent });
      setPrompts('');
    });

  return (
    <fieldset class="panel" data-panel="batch-xai-steps">
      <legend>xAI batch, step by step</legend>
      <TextField id="xai-batch-name" label="Name" value={name} onInput={setName} />
      <TextField id="xai-batch-model" label="Model" value={model} onInput={setModel} />
      <div class="row">
        <button type="button" disabled={action.busy || name.trim() === ''} onClick={() => void create()}>
          Open an empty batch
        </button>
      </div>
      {batch && (
        <>
          <p data-xai-batch>
            Batch {batch.id}: {batch.added} request{batch.added === 1 ? '' : 's'} added.
          </p>
          <TextBlock id="xai-batch-prompts" label="Prompts to add (one per line)" value={prompts} onInput={setPrompts} rows={4} />
          <div class="row">
            <button
              type="button"
              disabled={action.busy || model.trim() === '' || prompts.trim() === ''}
              onClick={() => void add()}
            >
              Add requests
            </button>
          </div>
        </>
      )}
      <ErrorText text={action.error} />
    </fieldset>
  );
}
