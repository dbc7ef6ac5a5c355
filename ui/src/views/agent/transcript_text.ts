// How the transcript names the files of a tool's diff: as the project sees them ("src/x.py"), as
// the approval dialog does. The tools write the path they were given, which for an absolute one
// makes headers like "--- a//home/u/proj/src/x.py".

function relative(path: string, project: string): string {
  const root = project.replace(/\/+$/, '');
  if (root && path.startsWith(`${root}/`)) return path.slice(root.length + 1);
  // A file outside the project keeps its own path, without the doubled slash.
  return path.replace(/^\/+/, '');
}

// `text` with each "--- a/…" and "+++ b/…" header line that holds an absolute path shown relative
// to `project`; every other line stays as it came.
export function projectRelativeDiff(text: string, project: string): string {
  return text.replace(/^(--- a\/|\+\+\+ b\/)(\/[^\n]*)$/gm, (_line, head: string, path: string) => head + relative(path, project));
}

// The provider whose key a run's model needs, where a road reports the key under another name
// (DeepSeek's models go through the Anthropic-compatible road, which says "ANTHROPIC_API_KEY").
export function modelKeyProvider(model: string): string | undefined {
  return model.trim().startsWith('deepseek-') ? 'DeepSeek' : undefined;
}
