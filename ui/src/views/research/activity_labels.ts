// The label of one line of a research run's activity, in words: the kinds the pipeline reports
// ("worker_start", "tool_result", …) and the names of the tools its workers call ("deep_search").

const KINDS: Record<string, string> = {
  text: 'Model',
  worker_start: 'Worker started',
  worker_done: 'Worker ended',
  tool_call: 'Tool call',
  tool_result: 'Result',
};

const TOOLS: Record<string, string> = {
  quick_answer: 'Quick answer',
  deep_search: 'Deep search',
  execute_command: 'Command',
  read_file: 'Read file',
};

// A name the page does not know yet, as words: "web_fetch" reads "Web fetch".
function words(name: string): string {
  const spaced = name.replace(/[_-]+/g, ' ').trim();
  return spaced ? spaced[0].toUpperCase() + spaced.slice(1) : name;
}

export function activityLabel(line: { activityType: string; tool?: string | null }): string {
  if (line.tool) return TOOLS[line.tool] ?? words(line.tool);
  return KINDS[line.activityType] ?? words(line.activityType);
}
