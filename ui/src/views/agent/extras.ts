// What a run reports beside its transcript: sub-agents with their tools and reports, hook
// verdicts, computer-use progress, the sandbox browser's page and the files hosted skills made.

import type { PayloadOf } from '../../bridge';

export interface SubAgentCard {
  id: number;
  mission: string;
  profile: string;
  contextFiles: string[];
  state: 'running' | 'complete' | 'failed';
  steps: string[];
  report?: string;
  reportPath?: string | null;
}

// "agent-hook-result" and "cu-status" as they arrive.
export type HookVerdict = PayloadOf<'agent-hook-result'>;
export type ComputerUseStatus = PayloadOf<'cu-status'>;

export interface BrowserView {
  url: string;
  title: string;
  active: boolean;
  screenshot?: string;
}

export interface RunExtras {
  subAgents: SubAgentCard[];
  hooks: HookVerdict[];
  computerUse: ComputerUseStatus | null;
  browser: BrowserView | null;
  // Ids of files a hosted skill made in the provider's Files store, in order, once each.
  skillFiles: string[];
}

export const EMPTY_EXTRAS: RunExtras = { subAgents: [], hooks: [], computerUse: null, browser: null, skillFiles: [] };

export const EXTRA_EVENTS = [
  'agent-sub-agent-start',
  'agent-sub-agent-complete',
  'agent-sub-agent-failed',
  'agent-sub-agent-tool',
  'agent-sub-agent-tool-result',
  'agent-sub-agent-text',
  'agent-hook-result',
  'cu-status',
  'agent-browser-screenshot',
  'agent-browser-state',
  'agent-skill-file',
] as const;

type ExtraEvent = (typeof EXTRA_EVENTS)[number];

function withCard(extras: RunExtras, id: number, change: (card: SubAgentCard) => SubAgentCard): RunExtras {
  return { ...extras, subAgents: extras.subAgents.map((card) => (card.id === id ? change(card) : card)) };
}

// Each event's change to the extras, by the event's declared payload.
const ADD: { [K in ExtraEvent]: (extras: RunExtras, payload: PayloadOf<K>) => RunExtras } = {
  'agent-sub-agent-start': (extras, { subAgentId: id, mission, profile, contextFiles }) => ({
    ...extras,
    subAgents: [
      ...extras.subAgents.filter((card) => card.id !== id),
      { id, mission, profile, contextFiles, state: 'running', steps: [] },
    ],
  }),
  'agent-sub-agent-complete': (extras, { subAgentId, reportPreview, reportPath }) =>
    withCard(extras, subAgentId, (card) => ({ ...card, state: 'complete', report: reportPreview, reportPath })),
  'agent-sub-agent-failed': (extras, { subAgentId, errorMessage }) =>
    withCard(extras, subAgentId, (card) => ({ ...card, state: 'failed', report: errorMessage })),
  'agent-sub-agent-tool': (extras, { subAgentId, tool, args }) =>
    withCard(extras, subAgentId, (card) => ({ ...card, steps: [...card.steps, `${tool} ${args}`] })),
  'agent-sub-agent-tool-result': (extras, { subAgentId, result }) =>
    withCard(extras, subAgentId, (card) => ({ ...card, steps: [...card.steps, `→ ${result}`] })),
  'agent-sub-agent-text': (extras, { subAgentId, text }) =>
    withCard(extras, subAgentId, (card) => ({ ...card, steps: [...card.steps, text] })),
  'agent-hook-result': (extras, verdict) => ({ ...extras, hooks: [...extras.hooks, verdict] }),
  'cu-status': (extras, status) => ({ ...extras, computerUse: status }),
  'agent-browser-screenshot': (extras, { url, title, base64Data }) => ({
    ...extras,
    browser: { url, title, active: true, screenshot: base64Data },
  }),
  'agent-browser-state': (extras, { url, title, active }) => ({
    ...extras,
    browser: { url, title, active, screenshot: active ? extras.browser?.screenshot : undefined },
  }),
  'agent-skill-file': (extras, { file_id: fileId }) =>
    !fileId || extras.skillFiles.includes(fileId) ? extras : { ...extras, skillFiles: [...extras.skillFiles, fileId] },
};

// Adds one event; events of a sub-agent that was never announced are dropped.
export function addToExtras<K extends ExtraEvent>(extras: RunExtras, event: K, payload: PayloadOf<K>): RunExtras {
  const add: (extras: RunExtras, payload: PayloadOf<K>) => RunExtras = ADD[event];
  return add(extras, payload);
}
