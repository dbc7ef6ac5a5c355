// The native model utilities as the Model tools page calls them.

import { invoke } from '../../bridge';
import type { EmbedRequest, FimRequest, SearchRequest, StructuredRequest } from '../../generated/commands';

export type {
  AllModelsTokenCount,
  RouteDecision,
  SearchRequest,
  StructuredRequest,
  StructuredResponse,
  AiSearchResponse,
  EmbeddingsResult,
  FimResponse,
  ModelInfo,
  TokenBatchCount,
  TokenCount,
  TokenizerInfo,
  WordEmbedding,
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
  structuredTemplates: () => invoke('get_structured_templates'),
  structured: (request: StructuredRequest) => invoke('structured_generate', { request }),
  search: (request: SearchRequest) => invoke('ai_search', { request }),
  fim: (request: FimRequest) => invoke('fim_complete', { request }),
  embeddings: (request: EmbedRequest) => invoke('generate_embeddings', { request }),
  embedWords: (words: string[]) => invoke('embed_words', { words }),
  relatedWords: (word: string, count: number) => invoke('generate_word_expansions', { word, count }),
  modelsFor: (category: string) => invoke('get_models_for_category', { category }),
  defaultModel: (provider: string, category: string) => invoke('get_default_model', { provider, category }),
};
