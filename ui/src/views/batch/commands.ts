// The native batch commands as the Batch page calls them; records are the native declarations'
// (generated/commands.ts). Export folders are chosen through the window's dialogs.

import { invoke, invokePlugin } from '../../bridge';
import type { BatchPrompt, BatchRequest, BatchResultsPage } from '../../generated/commands';

export type { BatchListRow, BatchPrompt, BatchResult, BatchResultsPage } from '../../generated/commands';

export const SUBMIT_PROVIDERS = ['xai', 'openai', 'anthropic', 'gemini'] as const;
export const LIST_PROVIDERS = ['trellion', ...SUBMIT_PROVIDERS] as const;
export const EXPORT_MODES = ['jsonl', 'individual', 'both'] as const;
export type ExportMode = (typeof EXPORT_MODES)[number];

export interface Submission {
  provider: string;
  name: string;
  model: string;
  prompts: BatchPrompt[];
  systemPrompt: string | null;
}

export const batchCommands = {
  submit: (s: Submission) =>
    invoke('batch_submit', {
      provider: s.provider,
      name: s.name,
      model: s.model,
      prompts: s.prompts,
      systemPrompt: s.systemPrompt,
    }),
  create: (name: string) => invoke('batch_create', { name }),
  addRequests: (batchId: string, requests: BatchRequest[]) => invoke('batch_add_requests', { batchId, requests }),
  list: (provider: string) => invoke('batch_list', { provider }),
  status: (provider: string, batchId: string) => invoke('batch_get_status', { provider, batchId }),
  cancel: (provider: string, batchId: string) => invoke('batch_cancel', { provider, batchId }),
  results: (provider: string, batchId: string, sandboxPath: string | null) =>
    invoke('batch_get_results', { provider, batchId, sandboxPath }),
  exportResults: (dir: string, batchName: string, results: BatchResultsPage, mode: ExportMode) =>
    invoke('batch_export_results', { dir, batchName, results, mode }),
  chooseFolder: (title: string) => invokePlugin<string | null>('plugin:dialog|open', { directory: true, title }),
};

function blank(prompt: BatchPrompt): BatchPrompt {
  return {
    prompt: prompt.prompt,
    systemPrompt: prompt.systemPrompt ?? null,
    customId: prompt.customId ?? null,
    size: null,
    quality: null,
    style: null,
    background: null,
    n: null,
  };
}

// One prompt per non-empty line. A line holding a JSON object with a text "prompt" (a JSON-lines
// file) keeps its "customId" and "systemPrompt" too.
export function promptsFromText(text: string): BatchPrompt[] {
  const prompts: BatchPrompt[] = [];
  for (const raw of text.split(/\r?\n/)) {
    const line = raw.trim();
    if (!line) continue;
    if (line.startsWith('{')) {
      try {
        const value = JSON.parse(line) as Record<string, unknown>;
        if (typeof value.prompt === 'string') {
          prompts.push(
            blank({
              prompt: value.prompt,
              customId: typeof value.customId === 'string' ? value.customId : null,
              systemPrompt: typeof value.systemPrompt === 'string' ? value.systemPrompt : null,
            } as BatchPrompt),
          );
          continue;
        }
      } catch {
        // not JSON: the line is the prompt itself
      }
    }
    prompts.push(blank({ prompt: line } as BatchPrompt));
  }
  return prompts;
}
