// Every destination of the sidebar and of the menu bar's "menu-navigate" events, with the page
// each one shows.

import type { ComponentType } from 'preact';

import { ActivityView } from './views/activity/page';
import { AgentView } from './views/agent/page';
import { BatchView } from './views/batch/page';
import { BrowserView } from './views/browser/page';
import { ChatView } from './views/chat/page';
import { CollectionsView } from './views/collections/page';
import { DatabaseView } from './views/database/page';
import { EditorView } from './views/editor/page';
import { ExtensionsView } from './views/extensions/page';
import { GalleryView } from './views/gallery/page';
import { GitView } from './views/git/page';
import { WorkflowsView } from './views/workflows/page';
import { BenchmarksView } from './views/benchmarks/page';
import { WorkspaceView } from './views/workspace/page';
import { CodeGraphView } from './views/graph/page';
import { ImageView } from './views/image/page';
import { McpView } from './views/mcp/page';
import { MemoryView } from './views/memory/page';
import { MissionsView } from './views/missions/page';
import { MissionControlView } from './views/mission_control/page';
import { NotesView } from './views/notes/page';
import { ModelToolsView } from './views/model_tools/page';
import { ResearchView } from './views/research/page';
import { SearchView } from './views/search/page';
import { RolesSkillsView } from './views/profiles/page';
import { SettingsView } from './views/settings/page';
import { SitesView } from './views/sites/page';
import { TerminalView } from './views/terminal/page';
import { TradingView } from './views/trading/page';
import { UsageView } from './views/usage/page';
import { VideoView } from './views/video/page';
import { VoiceView } from './views/voice/page';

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
    page: AgentView,
  },
  {
    path: '/missions',
    title: 'Missions',
    section: 'Workspace',
    holds: 'Plan software work with models before it is carried out: a planner model’s plan, reviewed by a second model until approved.',
    page: MissionsView,
  },
  {
    path: '/search',
    title: 'Search',
    section: 'Workspace',
    holds: 'Web and grounded search, quick and deep research across providers, and your search history.',
    page: SearchView,
  },
  {
    path: '/research',
    title: 'Research',
    section: 'Workspace',
    holds:
      'Research that turns a prompt into a sourced Markdown document in phases, then an editor chat that refines it.',
    page: ResearchView,
  },
  {
    path: '/voice',
    title: 'Voice',
    section: 'Workspace',
    holds: 'Spoken conversations with a realtime voice model: microphone input, transcripts and tool calls.',
    page: VoiceView,
  },
  {
    path: '/roles-skills',
    title: 'Roles & Skills',
    section: 'Workspace',
    holds: 'Agent profiles and roles, and the skills your agents can use.',
    page: RolesSkillsView,
  },
  {
    path: '/workflows',
    title: 'Workflows',
    section: 'Workspace',
    holds:
      'Node-graph workflows of a project folder: draw, save and run them with human review, their agent profiles, and the folder’s blackboard.',
    page: WorkflowsView,
  },
  {
    path: '/mission-control',
    title: 'Mission Control',
    section: 'Workspace',
    holds:
      'Missions planned by an architect model from your goal, carried out by parallel workers in their own workspace, and reviewed.',
    page: MissionControlView,
  },
  {
    path: '/usage',
    title: 'Usage',
    section: 'Workspace',
    holds: 'Token and cost records per provider and model, usage reports, alerts and your credit balance.',
    page: UsageView,
  },
  {
    path: '/activity',
    title: 'Activity',
    section: 'Workspace',
    holds: 'What models, tools and agents did: the activity journal and the log of tool calls, with filters, statistics and export.',
    page: ActivityView,
  },
  {
    path: '/model-tools',
    title: 'Model tools',
    section: 'Workspace',
    holds: 'Token counts, embeddings, related words, structured output, fill-in-the-middle and route advice.',
    page: ModelToolsView,
  },
  {
    path: '/workspace',
    title: 'Workspace',
    section: 'Dev Tools',
    holds: 'Your project folders, worktree arenas and the task board.',
    page: WorkspaceView,
  },
  {
    path: '/benchmarks',
    title: 'Benchmarks',
    section: 'Dev Tools',
    holds:
      'Runs of model teams on the Go task bank with their live board and results, the saved runs and the ' +
      'leaderboard; the task bank, your custom tasks and your ratings of models.',
    page: BenchmarksView,
  },
  {
    path: '/terminal',
    title: 'Terminal',
    section: 'Dev Tools',
    holds: 'Terminals on this machine, SSH sessions to cloud machines and sandboxes.',
    page: TerminalView,
  },
  {
    path: '/editor',
    title: 'Editor',
    section: 'Dev Tools',
    holds: 'A code editor for your project files, with completion from your models.',
    page: EditorView,
  },
  {
    path: '/git',
    title: 'Git',
    section: 'Dev Tools',
    holds: 'Status, history graph, diffs, blame, stashes, tags and checkpoints of your repositories.',
    page: GitView,
  },
  {
    path: '/graph',
    title: 'Code Graph',
    section: 'Dev Tools',
    holds: 'The graph of your source code: symbols, calls and types, with semantic and structural queries.',
    page: CodeGraphView,
  },
  {
    path: '/mcp',
    title: 'MCP Servers',
    section: 'Dev Tools',
    holds: 'Local MCP servers started by hand: their tools, one call at a time, restart and stop; and a remote server’s health.',
    page: McpView,
  },
  {
    path: '/browser',
    title: 'Browser',
    section: 'Dev Tools',
    holds: 'Read a page or capture it into the gallery in a headless browser, and a computer-use model driving it on your task, with each step shown.',
    page: BrowserView,
  },
  {
    path: '/image',
    title: 'Image',
    section: 'Media',
    holds: 'Image generation and editing over several providers, with personas and templates.',
    page: ImageView,
  },
  {
    path: '/video',
    title: 'Video',
    section: 'Media',
    holds: 'Video generation jobs and the timeline editor.',
    page: VideoView,
  },
  {
    path: '/gallery',
    title: 'Gallery',
    section: 'Media',
    holds: 'Every image, video, song and recording you have generated.',
    page: GalleryView,
  },
  {
    path: '/collections',
    title: 'Collections',
    section: 'Manage',
    holds: 'Document collections and retrieval corpora: upload, search and schemas.',
    page: CollectionsView,
  },
  {
    path: '/batch',
    title: 'Batch',
    section: 'Manage',
    holds: 'Batch jobs on the providers’ batch interfaces: submit, follow, fetch results and export.',
    page: BatchView,
  },
  {
    path: '/extensions',
    title: 'Extensions',
    section: 'Manage',
    holds: 'The built-in extensions and your own: their panels of widgets, their agent tools, and a manifest editor.',
    page: ExtensionsView,
  },
  {
    path: '/trading',
    title: 'Trading',
    section: 'Manage',
    holds: 'Your broker account in paper or live mode: positions, open orders, quotes, price bars and an order ticket.',
    page: TradingView,
  },
  {
    path: '/memory',
    title: 'Memory',
    section: 'Manage',
    holds: 'What the agents remember: stored facts, conversations and companion memories, and the memory switch.',
    page: MemoryView,
  },
  {
    path: '/sites',
    title: 'Sites',
    section: 'Manage',
    holds: 'Static sites on Cloudflare Pages: check the credentials, create and delete projects, deploy a folder, see its deployments, or start a site from a template.',
    page: SitesView,
  },
  {
    path: '/notes',
    title: 'Notes',
    section: 'Manage',
    holds: 'Your Joplin notes through its Web Clipper service: the notebooks, a search of the notes, and new notes saved into a notebook.',
    page: NotesView,
  },
  {
    path: '/database',
    title: 'Database',
    section: 'Manage',
    holds: 'The database console: tables and records, queries, alerts, tool performance and the agents’ memory graph.',
    page: DatabaseView,
  },
  {
    path: '/settings',
    title: 'Settings',
    section: 'App',
    holds: 'API keys, profiles, the database connection and the rest of your settings.',
    page: SettingsView,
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
