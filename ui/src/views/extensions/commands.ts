// The native extension commands as the extensions page calls them; records are the native
// declarations' (generated/commands.ts).

import { invoke } from '../../bridge';
import type { UserExtensionManifest, WidgetDataSource } from '../../generated/commands';

export type {
  BuiltinExtension,
  ExtensionWidget,
  UserExtensionManifest,
  WidgetDataSource,
} from '../../generated/commands';

export const extensionCommands = {
  builtins: () => invoke('list_extensions'),
  list: () => invoke('list_user_extensions'),
  save: (manifest: UserExtensionManifest) => invoke('save_user_extension', { manifest }),
  remove: (extensionId: string) => invoke('delete_user_extension', { extensionId }),
  widgetData: (source: WidgetDataSource) => invoke('execute_widget_source', { source }),
};

// What a new manifest starts from: one panel with a fixed value and no tools.
export const MANIFEST_TEMPLATE = JSON.stringify(
  {
    id: 'my-extension',
    name: 'My Extension',
    description: 'What it shows',
    version: '1.0.0',
    icon: 'Puzzle',
    accent: '#6366f1',
    panels: [
      {
        id: 'main',
        label: 'Main',
        widgets: [
          {
            id: 'hello',
            widgetType: 'stat',
            title: 'Hello',
            span: 1,
            source: { sourceType: 'static', value: 42 },
          },
        ],
      },
    ],
    tools: [],
  },
  null,
  2,
);
