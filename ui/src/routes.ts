// Every destination of the sidebar and of the menu bar's "menu-navigate" events.

export type Section = 'Workspace' | 'Dev Tools' | 'Media' | 'Manage' | 'App';

export interface RouteInfo {
  path: string;
  title: string;
  section: Section;
  // What the view will hold once its part of the program is built.
  holds: string;
}

export const ROUTES: readonly RouteInfo[] = [
  {
    path: '/',
    title: 'Chat',
    section: 'Workspace',
    holds:
      'Conversations with Anthropic, OpenAI, Gemini, Vertex AI, xAI, DeepSeek and Trellion AI models, with tools, attachments, citations and token usage.',
  },
  {
    path: '/agent',
    title: 'Agent',
    section: 'Workspace',
    holds:
      'Coding agent sessions on your projects: the model’s turns, its tool calls, permission requests and sub-agents, with cancel and resume.',
  },
  {
    path: '/search',
    title: 'Search',
    section: 'Workspace',
    holds: 'Web and grounded search, quick and deep research across providers, and your search history.',
  },
  {
    path: '/voice',
    title: 'Voice',
    section: 'Workspace',
    holds: 'Spoken conversations with a realtime voice model: microphone input, transcripts and tool calls.',
  },
  {
    path: '/roles-skills',
    title: 'Roles & Skills',
    section: 'Workspace',
    holds: 'Agent profiles and roles, and the skills your agents can use.',
  },
  {
    path: '/usage',
    title: 'Usage',
    section: 'Workspace',
    holds: 'Token and cost records per provider and model, usage reports, alerts and your credit balance.',
  },
  {
    path: '/workspace',
    title: 'Workspace',
    section: 'Dev Tools',
    holds: 'Your project folders, worktree arenas and the task board.',
  },
  {
    path: '/terminal',
    title: 'Terminal',
    section: 'Dev Tools',
    holds: 'Terminals on this machine, SSH sessions to cloud machines and sandboxes.',
  },
  {
    path: '/editor',
    title: 'Editor',
    section: 'Dev Tools',
    holds: 'A code editor for your project files, with completion from your models.',
  },
  {
    path: '/git',
    title: 'Git',
    section: 'Dev Tools',
    holds: 'Status, history graph, diffs, blame, stashes, tags and checkpoints of your repositories.',
  },
  {
    path: '/graph',
    title: 'Code Graph',
    section: 'Dev Tools',
    holds: 'The graph of your source code: symbols, calls and types, with semantic and structural queries.',
  },
  {
    path: '/mcp',
    title: 'MCP Servers',
    section: 'Dev Tools',
    holds: 'Local MCP servers and the tools they give your agents.',
  },
  {
    path: '/image',
    title: 'Image',
    section: 'Media',
    holds: 'Image generation and editing over several providers, with personas and templates.',
  },
  {
    path: '/video',
    title: 'Video',
    section: 'Media',
    holds: 'Video generation jobs and the timeline editor.',
  },
  {
    path: '/gallery',
    title: 'Gallery',
    section: 'Media',
    holds: 'Every image, video, song and recording you have generated.',
  },
  {
    path: '/collections',
    title: 'Collections',
    section: 'Manage',
    holds: 'Document collections and retrieval corpora: upload, search and schemas.',
  },
  {
    path: '/batch',
    title: 'Batch',
    section: 'Manage',
    holds: 'Batch jobs on the providers’ batch interfaces: submit, follow, fetch results and export.',
  },
  {
    path: '/extensions',
    title: 'Extensions',
    section: 'Manage',
    holds: 'Your extensions with their panels, widgets and tools.',
  },
  {
    path: '/settings',
    title: 'Settings',
    section: 'App',
    holds: 'API keys, profiles, the database connection and the rest of your settings.',
  },
];

export function findRoute(path: string): RouteInfo | undefined {
  return ROUTES.find((route) => route.path === path);
}
