// Code completion between a prefix and a suffix, with the model's defaults kept short.

import { useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { TextField } from '../../controls/text_field';
import { useAction } from '../../controls/use_action';
import { modelToolCommands, type FimResponse } from './commands';

export function FillInMiddle() {
  const [prefix, setPrefix] = useState('');
  const [suffix, setSuffix] = useState('');
  const [model, setModel] = useState('');
  const [answer, setAnswer] = useState<FimResponse | null>(null);
  const action = useAction();
  const complete = () =>
    action.run(async () => {
      setAnswer(
        await modelToolCommands.fim({
          prefix,
          suffix,
          model: model.trim() || null,
          maxTokens: null,
          temperature: null,
          stop: null,
        }),
      );
    });
  return (
    <fieldset class="panel form" data-panel="fill-in-middle">
      <legend>Fill in the middle</legend>
      <div class="field-row">
        <label for="fim-prefix">Before</label>
        <textarea
          id="fim-prefix"
          rows={4}
          value={prefix}
          onInput={(event) => setPrefix((event.target as HTMLTextAreaElement).value)}
        />
      </div>
      <div class="field-row">
        <label for="fim-suffix">After</label>
        <textarea
          id="fim-suffix"
          rows={2}
          value={suffix}
          onInput={(event) => setSuffix((event.target as HTMLTextAreaElement).value)}
        />
      </div>
      <TextField id="fim-model" label="Model" value={model} placeholder="codestral-2" onInput={setModel} />
      <div class="actions">
        <button type="button" disabled={action.busy || !prefix} onClick={complete}>
          Complete
        </button>
      </div>
      <ErrorText text={action.error} />
      {answer && (
        <div class="fim-answer">
          <pre data-field="completion">{answer.completion}</pre>
          <p data-field="usage">
            {answer.inputTokens} in · {answer.outputTokens} out
          </p>
        </div>
      )}
    </fieldset>
  );
}
