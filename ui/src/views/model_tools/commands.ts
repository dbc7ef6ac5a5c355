// The native model utilities as the Model tools page calls them.

import { invoke } from '../../bridge';

export type { RouteDecision } from '../../generated/commands';

export const modelToolCommands = {
  route: (prompt: string, category: string, modelOverride: string) =>
    invoke('model_route', {
      prompt,
      category: category || null,
      modelOverride: modelOverride.trim() || null,
    }),
};
