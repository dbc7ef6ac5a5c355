// The native scanner commands as the Scanners panel uses them.

import { invoke, invokePlugin } from '../../bridge';
import type { AiScanResult, ConcatenateResult, ScanFinding, StaticScanResult } from '../../generated/commands';

export type { AiScanResult, ConcatenateResult, CostEstimate, ScanFinding, StaticScanResult } from '../../generated/commands';

export type PathKind = 'folder' | 'file';

export const scannerCommands = {
  staticScan: (path: string): Promise<StaticScanResult> => invoke('static_scan', { path }),
  concatenate: (path: string, kind: PathKind): Promise<ConcatenateResult> =>
    invoke('concatenate_path', { path, mode: kind }),
  // Sends the code under `path` to the chosen model; the panel asks first.
  aiScan: (path: string, provider: string, model: string): Promise<AiScanResult> =>
    invoke('ai_scan', { request: { path, provider, model: model.trim() === '' ? null : model.trim() } }),
  // The window's chooser; null when the user cancels.
  choose: (kind: PathKind) =>
    invokePlugin<string | null>('plugin:dialog|open', {
      directory: kind === 'folder',
      title: kind === 'folder' ? 'Folder to scan' : 'File to scan',
    }),
};

// The providers an AI scan can reach, the model each is sent when none is given (DeepSeek and
// Vertex AI get the xAI model too, so the confirmation names it), and a model each serves itself,
// offered in the model field's suggestions.
export const AI_PROVIDERS = [
  { id: 'anthropic', label: 'Anthropic', model: 'claude-sonnet-4-20250514', own: 'claude-sonnet-4-20250514' },
  { id: 'openai', label: 'OpenAI', model: 'gpt-4.1', own: 'gpt-4.1' },
  { id: 'xai', label: 'xAI', model: 'grok-4-1-fast-reasoning', own: 'grok-4-1-fast-reasoning' },
  { id: 'deepseek', label: 'DeepSeek', model: 'grok-4-1-fast-reasoning', own: 'deepseek-chat' },
  { id: 'gemini', label: 'Google Gemini', model: 'gemini-2.5-flash', own: 'gemini-2.5-flash' },
  { id: 'vertex', label: 'Google Vertex AI', model: 'grok-4-1-fast-reasoning', own: 'gemini-2.5-pro' },
] as const;

export const SEVERITIES = ['critical', 'warning', 'info'] as const;

// Findings by file, files in the order the scan reported them.
export function groupByFile(findings: ScanFinding[]): [string, ScanFinding[]][] {
  const groups = new Map<string, ScanFinding[]>();
  for (const f of findings) {
    const list = groups.get(f.file);
    if (list) list.push(f);
    else groups.set(f.file, [f]);
  }
  return [...groups];
}

export type { ToolkitEntry } from '../../generated/commands';

export const toolkitCommands = {
  list: (path: string) => invoke('scan_toolkit_dir', { path }),
};
