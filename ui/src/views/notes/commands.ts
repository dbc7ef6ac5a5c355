// The native Joplin commands as the notes page calls them; records are the native declarations'
// (generated/commands.ts).

import { invoke } from '../../bridge';

export type { JoplinNote, JoplinNotebook, JoplinSaveReply, JoplinSearchReply } from '../../generated/commands';

export const notesCommands = {
  ping: () => invoke('joplin_ping'),
  notebooks: () => invoke('joplin_list_notebooks'),
  search: (query: string) => invoke('joplin_search', { query }),
  save: (title: string, body: string, notebook: string | null) => invoke('joplin_save_note', { title, body, notebook }),
};
