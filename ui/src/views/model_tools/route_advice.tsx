// Which provider and model suit a prompt, given the keys held. Advice only: nothing is sent.

import { useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { TextField } from '../../controls/text_field';
import { useAction } from '../../controls/use_action';
import { modelToolCommands, type RouteDecision } from './commands';

// The task categories the router knows; an empty value lets it read the prompt instead.
export const ROUTE_CATEGORIES: readonly { value: string; label: string }[] = [
  { value: '', label: 'From the prompt' },
  { value: 'code_generation', label: 'Code generation' },
  { value: 'code_review', label: 'Code review' },
  { value: 'bulk_reading', label: 'Bulk reading' },
  { value: 'research', label: 'Research' },
  { value: 'classification', label: 'Classification' },
];

export function RouteAdvice() {
  const [prompt, setPrompt] = useState('');
  const [category, setCategory] = useState('');
  const [override, setOverride] = useState('');
  const [decision, setDecision] = useState<RouteDecision | null>(null);
  const action = useAction();
  const advise = () =>
    action.run(async () => {
      setDecision(await modelToolCommands.route(prompt, category, override));
    });
  return (
    <fieldset class="panel form" data-panel="route-advice">
      <legend>Route advice</legend>
      <div class="field-row">
        <label for="route-prompt">Prompt</label>
        <textarea
          id="route-prompt"
          rows={3}
          value={prompt}
          onInput={(event) => setPrompt((event.target as HTMLTextAreaElement).value)}
        />
      </div>
      <div class="field-row">
        <label for="route-category">Task</label>
        <select
          id="route-category"
          value={category}
          onChange={(event) => setCategory((event.target as HTMLSelectElement).value)}
        >
          {ROUTE_CATEGORIES.map((choice) => (
            <option key={choice.value} value={choice.value}>
              {choice.label}
            </option>
          ))}
        </select>
      </div>
      <TextField id="route-override" label="Preferred model" value={override} placeholder="optional" onInput={setOverride} />
      <div class="actions">
        <button type="button" disabled={action.busy} onClick={advise}>
          Advise
        </button>
      </div>
      <ErrorText text={action.error} />
      {decision && (
        <dl class="route-decision">
          <dt>Model</dt>
          <dd data-field="model">{decision.model}</dd>
          <dt>Provider</dt>
          <dd data-field="provider">{decision.provider}</dd>
          <dt>Why</dt>
          <dd data-field="reason">{decision.reason}</dd>
        </dl>
      )}
    </fieldset>
  );
}
