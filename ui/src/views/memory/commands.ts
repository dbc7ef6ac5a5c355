// The knowledge store and the agents' companion memories as the memory page reads them. Types
// are the native declarations' (generated/commands.ts).

import { invoke } from '../../bridge';

export type {
  CompanionMemoryEntry, ConversationSummary, FactSearchHit, KnowledgeMessage, KnowledgeStats, MemoryFact,
} from '../../generated/commands';

export const CONVERSATION_PAGE = 50;

// Empty fields filter nothing.
const orNull = (text: string) => (text.trim() === '' ? null : text.trim());

export const memoryCommands = {
  stats: () => invoke('knowledge_stats'),
  search: (query: string, project: string, category: string) =>
    invoke('knowledge_search', { query, project: orNull(project), category: orNull(category), limit: null }),
  list: (project: string, category: string) =>
    invoke('knowledge_list_facts', { project: orNull(project), category: orNull(category), limit: null }),
  save: (category: string, content: string, project: string, tags: string) =>
    invoke('knowledge_save_fact', { category, content, project: orNull(project), tags: orNull(tags) }),
  forget: (factId: string) => invoke('knowledge_forget_fact', { factId }),
  enabled: () => invoke('get_memory_enabled'),
  setEnabled: (enabled: boolean) => invoke('set_memory_enabled', { enabled }),
  conversations: (offset: number, source: string) =>
    invoke('knowledge_list_conversations', { limit: CONVERSATION_PAGE, offset, source: orNull(source) }),
  messages: (conversationId: string) => invoke('knowledge_get_messages', { conversationId }),
  setIncognito: (conversationId: string, incognito: boolean) =>
    invoke('set_session_incognito', { conversationId, incognito }),
  companion: (companionId: string) => invoke('load_companion_memories_cmd', { companionId, maxFacts: null }),
  saveCompanion: (companionId: string, content: string, tags: string[]) =>
    invoke('save_companion_memory', { companionId, content, tags }),
  searchAgent: (query: string, scope: string) =>
    invoke('search_agent_memories', { query, scope: orNull(scope), maxResults: null }),
  agentStats: () => invoke('get_memory_stats'),
};
