// The blackboard of a project folder: its phased workflow (phases, budget, decisions) and the
// shared context; create a workflow, advance it phase by phase, append to the context.

import { useEffect, useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { readableDate } from '../../controls/dates';
import { TextBlock } from '../../controls/text_block';
import { TextField } from '../../controls/text_field';
import { useAction } from '../../controls/use_action';
import { type Workflow, blackboardCommands, phasesFromText } from './commands';

export function BlackboardPanel({ sandbox }: { sandbox: string }) {
  const [workflow, setWorkflow] = useState<Workflow | null>(null);
  const [context, setContext] = useState('');
  const [name, setName] = useState('');
  const [phases, setPhases] = useState('');
  const [budget, setBudget] = useState('');
  const [appendText, setAppendText] = useState('');
  const [prompt, setPrompt] = useState<string | null>(null);
  const [note, setNote] = useState<string | null>(null);
  const action = useAction();
  const reload = async () => {
    setWorkflow(await blackboardCommands.get(sandbox));
    setContext(await blackboardCommands.context(sandbox));
  };
  useEffect(() => void action.run(reload), [sandbox]);

  const create = () =>
    action.run(async () => {
      const list = phasesFromText(phases);
      if (!name.trim()) throw new Error('Name the workflow.');
      if (list.length === 0) throw new Error('Type at least one phase, one per line as "Name: prompt".');
      const limit = budget.trim() ? Number(budget) : null;
      if (limit !== null && !Number.isFinite(limit)) throw new Error('The budget must be a number.');
      setWorkflow(await blackboardCommands.create(sandbox, name.trim(), list, limit));
      setPrompt(null);
      setNote(null);
      setName('');
      setPhases('');
    });
  const advance = () =>
    action.run(async () => {
      const next = await blackboardCommands.advance(sandbox);
      setPrompt(next);
      await reload();
      setNote(next === null ? 'No phase to start: the workflow is no longer active.' : null);
    });
  const append = () =>
    action.run(async () => {
      await blackboardCommands.append(sandbox, appendText);
      setAppendText('');
      setContext(await blackboardCommands.context(sandbox));
    });

  return (
    <fieldset class="panel" data-panel="blackboard">
      <legend>Blackboard</legend>
      {workflow ? (
        <div data-blackboard-workflow>
          <p data-blackboard-summary>
            {workflow.name} · {workflow.status} · phase {Number(workflow.currentPhase) + 1} of {workflow.phases.length} ·
            spent {workflow.totalCost}
            {workflow.budgetLimit !== null && workflow.budgetLimit > 0 ? ` of ${workflow.budgetLimit}` : ' (no budget)'}
          </p>
          <ol class="blackboard-phases">
            {workflow.phases.map((phase, i) => (
              <li key={i} data-phase={phase.name} class={`phase-${phase.status}`}>
                <strong>{phase.name}</strong> <span class="muted">{phase.status}</span>
                {phase.model && <span class="muted"> · {phase.model}</span>}
                {phase.outputSummary && <span> — {phase.outputSummary}</span>}
              </li>
            ))}
          </ol>
          {workflow.decisions.length > 0 && (
            <ul class="blackboard-decisions" aria-label="Decisions">
              {workflow.decisions.map((d, i) => (
                <li key={i}>{d.phase}: {d.question} → {d.answer} <span class="muted">{readableDate(d.timestamp)}</span></li>
              ))}
            </ul>
          )}
          <div class="row">
            <button type="button" disabled={action.busy} onClick={() => void advance()}>Advance phase</button>
          </div>
        </div>
      ) : (
        <p>This folder has no blackboard workflow.</p>
      )}
      {prompt !== null && <pre class="blackboard-prompt" data-blackboard-prompt>{prompt}</pre>}
      {note && <p class="muted" data-blackboard-note>{note}</p>}
      <h3>New workflow</h3>
      <TextField id="blackboard-name" label="Name" value={name} onInput={setName} />
      <TextBlock id="blackboard-phases" label="Phases (one per line, Name: prompt)" value={phases} onInput={setPhases} rows={3} />
      <TextField id="blackboard-budget" label="Budget" value={budget} onInput={setBudget} placeholder="No limit" />
      <div class="row">
        <button type="button" disabled={action.busy} onClick={() => void create()}>Create workflow</button>
      </div>
      <h3>Context</h3>
      <pre class="blackboard-context" data-blackboard-context>{context || 'Nothing shared yet.'}</pre>
      <TextBlock id="blackboard-append" label="Add to the context" value={appendText} onInput={setAppendText} rows={2} />
      <div class="row">
        <button type="button" disabled={action.busy || !appendText} onClick={() => void append()}>Append</button>
      </div>
      <ErrorText text={action.error} />
    </fieldset>
  );
}
