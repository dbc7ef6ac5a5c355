// Every destination of the sidebar and of the menu bar's "menu-navigate" events, with the page
// each one shows. Only the start page is in the page's first script; the others load when first
// shown or once the first frame is up.

import type { ComponentType } from 'preact';

import { lazyView } from './lazy_view';
import { ChatView } from './views/chat/page';

export type Section = 'Workspace' | 'Dev Tools' | 'Media' | 'Manage' | 'App';

export interface RouteInfo {
  path: string;
  title: string;
  section: Section;
  // What the view will hold once its part of the program is built.
  holds: string;
  page: ComponentType<{ info: RouteInfo }>;
}

export const ROUTES: readonly RouteInfo[] = [
  {
    path: '/',
    title: 'Chat',
    section: 'Workspace',
    holds:
      'Conversations with Anthropic, OpenAI, Gemini, Vertex AI, xAI, DeepSeek and Trellion AI models, with tools, attachments, citations and token usage.',
    page: ChatView,
  },
  {
    path: '/agent',
    title: 'Agent',
    section: 'Workspace',
    holds:
      'Coding agent sessions on your projects: the model’s turns, its tool calls, permission requests and sub-agents, with cancel and resume.',
    page: lazyView(() => import('./views/agent/page').then((m) => m.AgentView)),
  },
  {
    path: '/missions',
    title: 'Missions',
    section: 'Workspace',
    holds: 'Plan software work with models before it is carried out: a planner model’s plan, reviewed by a second model until approved.',
    page: lazyView(() => import('./views/missions/page').then((m) => m.MissionsView)),
  },
  {
    path: '/search',
    title: 'Search',
    section: 'Workspace',
    holds: 'Web and grounded search, quick and deep research across providers, and your search history.',
    page: lazyView(() => import('./views/search/page').then((m) => m.SearchView)),
  },
  {
    path: '/research',
    title: 'Research',
    section: 'Workspace',
    holds:
      'Research that turns a prompt into a sourced Markdown document in phases, then an editor chat that refines it.',
    page: lazyView(() => import('./views/research/page').then((m) => m.ResearchView)),
  },
  {
    path: '/voice',
    title: 'Voice',
    section: 'Workspace',
    holds: 'Spoken conversations with a realtime voice model: microphone input, transcripts and tool calls.',
    page: lazyView(() => import('./views/voice/page').then((m) => m.VoiceView)),
  },
  {
    path: '/roles-skills',
    title: 'Roles & Skills',
    section: 'Workspace',
    holds: 'Agent profiles and roles, and the skills your agents can use.',
    page: lazyView(() => import('./views/profiles/page').then((m) => m.RolesSkillsView)),
  },
  {
    path: '/workflows',
    title: 'Workflows',
    section: 'Workspace',
    holds:
      'Node-graph workflows of a project folder: draw, save and run them with human review, their agent profiles, and the folder’s blackboard.',
    page: lazyView(() => import('./views/workflows/page').then((m) => m.WorkflowsView)),
  },
  {
    path: '/mission-control',
    title: 'Mission Control',
    section: 'Workspace',
    holds:
      'Missions planned by an architect model from your goal, carried out by parallel workers in their own workspace, and reviewed.',
    page: lazyView(() => import('./views/mission_control/page').then((m) => m.MissionControlView)),
  },
  {
    path: '/usage',
    title: 'Usage',
    section: 'Workspace',
    holds: 'Token and cost records per provider and model, usage reports, alerts and your credit balance.',
    page: lazyView(() => import('./views/usage/page').then((m) => m.UsageView)),
  },
  {
    path: '/activity',
    title: 'Activity',
    section: 'Workspace',
    holds: 'What models, tools and agents did: the activity journal and the log of tool calls, with filters, statistics and export.',
    page: lazyView(() => import('./views/activity/page').then((m) => m.ActivityView)),
  },
  {
    path: '/model-tools',
    title: 'Model tools',
    section: 'Workspace',
    holds: 'Token counts, embeddings, related words, structured output, fill-in-the-middle and route advice.',
    page: lazyView(() => import('./views/model_tools/page').then((m) => m.ModelToolsView)),
  },
  {
    path: '/workspace',
    title: 'Workspace',
    section: 'Dev Tools',
    holds: 'Your project folders, worktree arenas and the task board.',
    page: lazyView(() => import('./views/workspace/page').then((m) => m.WorkspaceView)),
  },
  {
    path: '/benchmarks',
    title: 'Benchmarks',
    section: 'Dev Tools',
    holds:
      'Runs of model teams on the Go task bank with their live board and results, the saved runs and the ' +
      'leaderboard; the task bank, your custom tasks and your ratings of models.',
    page: lazyView(() => import('./views/benchmarks/page').then((m) => m.BenchmarksView)),
  },
  {
    path: '/terminal',
    title: 'Terminal',
    section: 'Dev Tools',
    holds: 'Terminals on this machine, SSH sessions to cloud machines and sandboxes.',
    page: lazyView(() => import('./views/terminal/page').then((m) => m.TerminalView)),
  },
  {
    path: '/editor',
    title: 'Editor',
    section: 'Dev Tools',
    holds: 'A code editor for your project files, with completion from your models.',
    page: lazyView(() => import('./views/editor/page').then((m) => m.EditorView)),
  },
  {
    path: '/git',
    title: 'Git',
    section: 'Dev Tools',
    holds: 'Status, history graph, diffs, blame, stashes, tags and checkpoints of your repositories.',
    page: lazyView(() => import('./views/git/page').then((m) => m.GitView)),
  },
  {
    path: '/graph',
    title: 'Code Graph',
    section: 'Dev Tools',
    holds: 'The graph of your source code: symbols, calls and types, with semantic and structural queries.',
    page: lazyView(() => import('./views/graph/page').then((m) => m.CodeGraphView)),
  },
  {
    path: '/mcp',
    title: 'MCP Servers',
    section: 'Dev Tools',
    holds: 'Local MCP servers started by hand: their tools, one call at a time, restart and stop; and a remote server’s health.',
    page: lazyView(() => import('./views/mcp/page').then((m) => m.McpView)),
  },
  {
    path: '/browser',
    title: 'Browser',
    section: 'Dev Tools',
    holds: 'Read a page or capture it into the gallery in a headless browser, and a computer-use model driving it on your task, with each step shown.',
    page: lazyView(() => import('./views/browser/page').then((m) => m.BrowserView)),
  },
  {
    path: '/image',
    title: 'Image',
    section: 'Media',
    holds: 'Image generation and editing over several providers, with personas and templates.',
    page: lazyView(() => import('./views/image/page').then((m) => m.ImageView)),
  },
  {
    path: '/video',
    title: 'Video',
    section: 'Media',
    holds: 'Video generation jobs and the timeline editor.',
    page: lazyView(() => import('./views/video/page').then((m) => m.VideoView)),
  },
  {
    path: '/gallery',
    title: 'Gallery',
    section: 'Media',
    holds: 'Every image, video, song and recording you have generated.',
    page: lazyView(() => import('./views/gallery/page').then((m) => m.GalleryView)),
  },
  {
    path: '/collections',
    title: 'Collections',
    section: 'Manage',
    holds: 'Document collections and retrieval corpora: upload, search and schemas.',
    page: lazyView(() => import('./views/collections/page').then((m) => m.CollectionsView)),
  },
  {
    path: '/batch',
    title: 'Batch',
    section: 'Manage',
    holds: 'Batch jobs on the providers’ batch interfaces: submit, follow, fetch results and export.',
    page: lazyView(() => import('./views/batch/page').then((m) => m.BatchView)),
  },
  {
    path: '/extensions',
    title: 'Extensions',
    section: 'Manage',
    holds: 'The built-in extensions and your own: their panels of widgets, their agent tools, and a manifest editor.',
    page: lazyView(() => import('./views/extensions/page').then((m) => m.ExtensionsView)),
  },
  {
    path: '/trading',
    title: 'Trading',
    section: 'Manage',
    holds: 'Your broker account in paper or live mode: positions, open orders, quotes, price bars and an order ticket.',
    page: lazyView(() => import('./views/trading/page').then((m) => m.TradingView)),
  },
  {
    path: '/memory',
    title: 'Memory',
    section: 'Manage',
    holds: 'What the agents remember: stored facts, conversations and companion memories, and the memory switch.',
    page: lazyView(() => import('./views/memory/page').then((m) => m.MemoryView)),
  },
  {
    path: '/sites',
    title: 'Sites',
    section: 'Manage',
    holds: 'Static sites on Cloudflare Pages: check the credentials, create and delete projects, deploy a folder, see its deployments, or start a site from a template.',
    page: lazyView(() => import('./views/sites/page').then((m) => m.SitesView)),
  },
  {
    path: '/notes',
    title: 'Notes',
    section: 'Manage',
    holds: 'Your Joplin notes through its Web Clipper service: the notebooks, a search of the notes, and new notes saved into a notebook.',
    page: lazyView(() => import('./views/notes/page').then((m) => m.NotesView)),
  },
  {
    path: '/database',
    title: 'Database',
    section: 'Manage',
    holds: 'The database console: tables and records, queries, alerts, tool performance and the agents’ memory graph.',
    page: lazyView(() => import('./views/database/page').then((m) => m.DatabaseView)),
  },
  {
    path: '/settings',
    title: 'Settings',
    section: 'App',
    holds: 'API keys, profiles, the database connection and the rest of your settings.',
    page: lazyView(() => import('./views/settings/page').then((m) => m.SettingsView)),
  },
];

// The built-in extensions' pages: the pages of their areas, reached from the extensions page.
const BUILTIN_EXTENSION_PAGES: Record<string, string> = {
  '/extensions/trading': '/trading',
  '/extensions/cloudflare-pages': '/sites',
};

export function findRoute(path: string): RouteInfo | undefined {
  const found = ROUTES.find((route) => route.path === path);
  if (found) return found;
  const target = BUILTIN_EXTENSION_PAGES[path];
  const page = target ? ROUTES.find((route) => route.path === target) : undefined;
  return page ? { ...page, path } : undefined;
}
