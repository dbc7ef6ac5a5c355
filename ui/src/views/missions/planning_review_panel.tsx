// A planning review: a planner model writes a plan for the task, a reviewer model reviews it and
// the planner revises it, until a review approves or the rounds are used up. The steps stream in
// as they run, plans beside the reviews of each round; a running review can be cancelled; the
// final plan can be copied, for a mission's goal.

import { useEffect, useRef, useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { TextBlock } from '../../controls/text_block';
import { TextField } from '../../controls/text_field';
import { useAction } from '../../controls/use_action';
import {
  DEFAULT_PLANNER,
  DEFAULT_REVIEWER,
  STEP_TITLES,
  planningCommands,
  type PlanningReviewResult,
  type PlanningStep,
} from './commands';

const ROUND_CHOICES = [0, 1, 2, 3];

export function PlanningReviewPanel() {
  const [task, setTask] = useState('');
  const [context, setContext] = useState('');
  const [planner, setPlanner] = useState('');
  const [reviewer, setReviewer] = useState('');
  const [rounds, setRounds] = useState(2);
  const [steps, setSteps] = useState<PlanningStep[]>([]);
  const [sessionId, setSessionId] = useState<string | null>(null);
  const [result, setResult] = useState<PlanningReviewResult | null>(null);
  const [copied, setCopied] = useState(false);
  const action = useAction();
  const cancelling = useAction();
  // The run this panel started takes the first session whose first step announces itself.
  const session = useRef<string | null>(null);
  const listening = useRef(false);

  useEffect(
    () =>
      planningCommands.onStep((step) => {
        if (!listening.current) return;
        if (session.current === null && step.step === 1 && step.status === 'in_progress') {
          session.current = step.sessionId;
          setSessionId(step.sessionId);
        }
        if (step.sessionId !== session.current) return;
        setSteps((shown) => [...shown.filter((s) => s.step !== step.step), step].sort((a, b) => a.step - b.step));
      }),
    [],
  );

  const start = () =>
    action.run(async () => {
      if (!task.trim()) throw new Error('Describe the task to plan.');
      session.current = null;
      listening.current = true;
      setSessionId(null);
      setSteps([]);
      setResult(null);
      setCopied(false);
      try {
        setResult(
          await planningCommands.start({
            task,
            context: context.trim() ? context : null,
            grokModel: planner.trim() || null,
            claudeModel: reviewer.trim() || null,
            maxRounds: rounds,
            previousResponseId: null,
          }),
        );
      } finally {
        listening.current = false;
        setSessionId(null);
      }
    });
  const cancel = () => {
    const id = session.current;
    if (id) void cancelling.run(() => planningCommands.cancel(id));
  };
  const copy = async () => {
    if (!result) return;
    await navigator.clipboard.writeText(result.finalPlan);
    setCopied(true);
  };

  const rows = roundsOf(steps);
  return (
    <fieldset class="panel" data-panel="planning-review">
      <legend>Planning review</legend>
      <TextBlock id="review-task" label="Task" value={task} onInput={setTask} rows={3} />
      <TextBlock id="review-context" label="Project context" value={context} onInput={setContext} rows={3}
        placeholder="Optional" />
      <TextField id="review-planner" label="Planner model" value={planner} onInput={setPlanner}
        placeholder={DEFAULT_PLANNER} />
      <TextField id="review-reviewer" label="Reviewer model" value={reviewer} onInput={setReviewer}
        placeholder={DEFAULT_REVIEWER} />
      <div class="field-row">
        <label for="review-rounds">Review rounds</label>
        <select id="review-rounds" value={String(rounds)}
          onChange={(event) => setRounds(Number((event.target as HTMLSelectElement).value))}>
          {ROUND_CHOICES.map((n) => (
            <option key={n} value={String(n)}>{n === 0 ? '0 (plan only)' : n}</option>
          ))}
        </select>
      </div>
      <div class="row">
        <button type="button" onClick={() => void start()} disabled={action.busy}>Start review</button>
        {action.busy && (
          <button type="button" onClick={cancel} disabled={!sessionId || cancelling.busy}>Cancel</button>
        )}
      </div>
      <ErrorText text={action.error} />
      <ErrorText text={cancelling.error} />
      {steps.length > 0 && (
        <div class="review-steps" data-review-steps>
          {steps[0] && <p class="muted">Step {steps[steps.length - 1]!.step} of at most {steps[0].totalSteps - 1}</p>}
          {rows.map((row, index) => (
            <div class="review-round" key={index}>
              <StepCard step={row.plan} />
              <StepCard step={row.review} />
            </div>
          ))}
        </div>
      )}
      {result && (
        <div class="review-result" data-review-result>
          <p>
            <strong>{result.approved ? 'Approved' : 'Not approved'}</strong>
            {' '}after {result.totalRounds} plan{result.totalRounds === 1 ? '' : 's'}; planner{' '}
            {result.grokTokens.inputTokens} in / {result.grokTokens.outputTokens} out, reviewer{' '}
            {result.claudeTokens.inputTokens} in / {result.claudeTokens.outputTokens} out tokens.
          </p>
          <pre class="review-text" data-final-plan>{result.finalPlan}</pre>
          <div class="row">
            <button type="button" onClick={() => void copy()}>Copy plan for a mission goal</button>
            {copied && <span class="muted">Copied</span>}
          </div>
        </div>
      )}
    </fieldset>
  );
}

// Each plan beside the review of it: a planner step, then the reviewer step after it.
function roundsOf(steps: PlanningStep[]) {
  const rows: { plan?: PlanningStep; review?: PlanningStep }[] = [];
  for (const step of steps) {
    if (step.provider === 'grok') rows.push({ plan: step });
    else if (rows.length > 0 && !rows[rows.length - 1]!.review) rows[rows.length - 1]!.review = step;
    else rows.push({ review: step });
  }
  return rows;
}

const STATUS_TEXT: Record<PlanningStep['status'], string> = {
  in_progress: 'Working…',
  completed: 'Done',
  approved: 'Approved',
  needs_revision: 'Needs revision',
};

function StepCard({ step }: { step?: PlanningStep }) {
  if (!step) return <div class="review-step empty" />;
  return (
    <article class={`review-step ${step.status}`} data-step={step.step} data-step-status={step.status}>
      <header>
        <strong>{step.step}. {STEP_TITLES[step.stepType] ?? step.stepType}</strong>
        <span class="muted"> {step.model}</span>
        <span class="badge"> {STATUS_TEXT[step.status]}</span>
      </header>
      {step.status !== 'in_progress' && (
        <>
          <pre class="review-text">{step.content}</pre>
          <p class="muted">{step.inputTokens} in / {step.outputTokens} out tokens</p>
        </>
      )}
    </article>
  );
}
