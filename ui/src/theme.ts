// The theme choice, stored under the same key the entry page reads before the first paint.

export type Theme = 'dark' | 'light' | 'system';

const STORAGE_KEY = 'kestrune-theme';
const LIGHT_QUERY = '(prefers-color-scheme: light)';

export function storedTheme(): Theme {
  let stored: string | null = null;
  try {
    stored = window.localStorage.getItem(STORAGE_KEY);
  } catch {
    // Storage can be unavailable; the default holds then.
  }
  return stored === 'light' || stored === 'system' ? stored : 'dark';
}

function isLight(theme: Theme): boolean {
  return theme === 'light' || (theme === 'system' && window.matchMedia(LIGHT_QUERY).matches);
}

function paint(theme: Theme): void {
  const light = isLight(theme);
  document.documentElement.classList.toggle('light', light);
  document
    .getElementById('theme-color-meta')
    ?.setAttribute('content', light ? '#f5f5f7' : '#0a0a0f');
}

export function setTheme(theme: Theme): void {
  try {
    window.localStorage.setItem(STORAGE_KEY, theme);
  } catch {
    // Not stored: the choice lasts until the page reloads.
  }
  paint(theme);
}

// Follows the system's preference while the stored theme is "system".
export function followSystemTheme(): () => void {
  const query = window.matchMedia(LIGHT_QUERY);
  const onChange = () => {
    if (storedTheme() === 'system') paint('system');
  };
  query.addEventListener('change', onChange);
  return () => query.removeEventListener('change', onChange);
}
