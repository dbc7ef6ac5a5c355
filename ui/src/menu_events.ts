// The native menu bar only tells the page what to do: "menu-navigate" carries a route,
// "menu-action" an item identifier.

import { invokePlugin, listen, type Unlisten } from './bridge';
import { findRoute } from './routes';

export const DOCUMENTATION_URL = 'https://kestrune.trellion.ai/docs';

// The route a menu action leads to; "open-docs" leaves the page where it is.
export function routeForAction(action: string): string | undefined {
  switch (action) {
    case 'new-agent-session':
      return '/agent';
    case 'new-chat':
      return '/';
    default:
      return undefined;
  }
}

export function connectMenu(navigate: (path: string) => void): Unlisten {
  const offNavigate = listen('menu-navigate', (route) => {
    if (findRoute(route)) navigate(route);
  });
  const offAction = listen('menu-action', (action) => {
    if (action === 'open-docs') {
      invokePlugin('plugin:opener|open_url', { url: DOCUMENTATION_URL }).catch((error) =>
        console.warn('Could not open the documentation:', error),
      );
      return;
    }
    const route = routeForAction(action);
    if (route) navigate(route);
  });
  return () => {
    offNavigate();
    offAction();
  };
}
