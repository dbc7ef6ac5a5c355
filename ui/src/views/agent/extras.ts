// What a run reports beside its transcript: sub-agents with their tools and reports, hook
// verdicts, computer-use progress, the sandbox browser's page and the files hosted skills made.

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

export interface HookVerdict {
  hookName: string;
  trigger: string;
  actionType: string;
  success: boolean;
  output?: string | null;
}

export interface ComputerUseStatus {
  sessionId: string;
  status: string;
  iteration: number;
  maxIterations: number;
  message?: string;
}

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

type Payload = Record<string, unknown>;

function withCard(extras: RunExtras, id: number, change: (card: SubAgentCard) => SubAgentCard): RunExtras {
  return { ...extras, subAgents: extras.subAgents.map((card) => (card.id === id ? change(card) : card)) };
}

// Adds one event; events of a sub-agent that was never announced are dropped.
export function addToExtras(extras: RunExtras, event: string, raw: unknown): RunExtras {
  const payload = (raw ?? {}) as Payload;
  const id = Number(payload.subAgentId);
  switch (event) {
    case 'agent-sub-agent-start':
      return {
        ...extras,
        subAgents: [
          ...extras.subAgents.filter((card) => card.id !== id),
          { id, mission: String(payload.mission ?? ''), profile: String(payload.profile ?? ''), contextFiles: (payload.contextFiles as string[]) ?? [], state: 'running', steps: [] },
        ],
      };
    case 'agent-sub-agent-complete':
      return withCard(extras, id, (card) => ({ ...card, state: 'complete', report: String(payload.reportPreview ?? ''), reportPath: (payload.reportPath as string | null) ?? null }));
    case 'agent-sub-agent-failed':
      return withCard(extras, id, (card) => ({ ...card, state: 'failed', report: String(payload.errorMessage ?? '') }));
    case 'agent-sub-agent-tool':
      return withCard(extras, id, (card) => ({ ...card, steps: [...card.steps, `${String(payload.tool)} ${String(payload.args ?? '')}`] }));
    case 'agent-sub-agent-tool-result':
      return withCard(extras, id, (card) => ({ ...card, steps: [...card.steps, `→ ${String(payload.result ?? '')}`] }));
    case 'agent-sub-agent-text':
      return withCard(extras, id, (card) => ({ ...card, steps: [...card.steps, String(payload.text ?? '')] }));
    case 'agent-hook-result':
      return { ...extras, hooks: [...extras.hooks, payload as unknown as HookVerdict] };
    case 'cu-status':
      return { ...extras, computerUse: payload as unknown as ComputerUseStatus };
    case 'agent-browser-screenshot':
      return {
        ...extras,
        browser: { url: String(payload.url ?? ''), title: String(payload.title ?? ''), active: true, screenshot: String(payload.base64Data ?? '') },
      };
    case 'agent-browser-state': {
      const active = Boolean(payload.active);
      return {
        ...extras,
        browser: { url: String(payload.url ?? ''), title: String(payload.title ?? ''), active, screenshot: active ? extras.browser?.screenshot : undefined },
      };
    }
    case 'agent-skill-file': {
      const fileId = typeof payload.file_id === 'string' ? payload.file_id : '';
      if (!fileId || extras.skillFiles.includes(fileId)) return extras;
      return { ...extras, skillFiles: [...extras.skillFiles, fileId] };
    }
    default:
      return extras;
  }
}
