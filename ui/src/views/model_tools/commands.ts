// The native model utilities as the Model tools page calls them.

import { invoke } from '../../bridge';

export type {
  AllModelsTokenCount,
  RouteDecision,
  TokenBatchCount,
  TokenCount,
  TokenizerInfo,
} from '../../generated/commands';

export const modelToolCommands = {
  route: (prompt: string, category: string, modelOverride: string) =>
    invoke('model_route', {
      prompt,
      category: category || null,
      modelOverride: modelOverride.trim() || null,
    }),
  countText: (text: string, model: string) => invoke('count_tokens', { text, model: model || null }),
  countFile: (path: string, model: string) => invoke('count_tokens_file', { path, model: model || null }),
  countBatch: (texts: string[], model: string) => invoke('count_tokens_batch', { texts, model: model || null }),
  countEverywhere: (text: string) => invoke('count_tokens_all_models', { text }),
  tokenizers: () => invoke('list_tokenizers'),
};
