import { useEffect } from 'preact/hooks';

import { connectMenu } from './menu_events';
import { findRoute } from './routes';
import { navigate, useRoute } from './router';
import { followSystemTheme } from './theme';
import { NotFound } from './views/not_found';
import { Placeholder } from './views/placeholder';
import { RolesSkillsView } from './views/profiles/page';
import { SettingsView } from './views/settings';
import { Sidebar } from './views/sidebar';
import { UsageView } from './views/usage';

export function App() {
  const route = useRoute();
  useEffect(() => connectMenu(navigate), []);
  useEffect(() => followSystemTheme(), []);

  const info = findRoute(route);
  let view;
  if (!info) view = <NotFound path={route} />;
  else if (info.path === '/settings') view = <SettingsView info={info} />;
  else if (info.path === '/usage') view = <UsageView info={info} />;
  else if (info.path === '/roles-skills') view = <RolesSkillsView info={info} />;
  else view = <Placeholder info={info} />;

  return (
    <div class="shell">
      <Sidebar current={route} />
      <main class="content">{view}</main>
    </div>
  );
}
