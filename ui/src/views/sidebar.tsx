import appIcon from '../assets/app-icon.svg';
import { ROUTES, type Section } from '../routes';

const SECTIONS: readonly Section[] = ['Workspace', 'Dev Tools', 'Media', 'Manage', 'App'];

export function Sidebar({ current }: { current: string }) {
  return (
    <nav class="sidebar" aria-label="Main">
      <div class="brand">
        <img src={appIcon} alt="" width={28} height={28} />
        <span>Kestrune</span>
      </div>
      {SECTIONS.map((section) => (
        <div class="nav-section" key={section}>
          {section !== 'Workspace' && section !== 'App' && <h2>{section}</h2>}
          {ROUTES.filter((route) => route.section === section).map((route) => (
            <a
              key={route.path}
              href={`#${route.path}`}
              class={route.path === current ? 'nav-item active' : 'nav-item'}
              aria-current={route.path === current ? 'page' : undefined}
            >
              {route.title}
            </a>
          ))}
        </div>
      ))}
    </nav>
  );
}
