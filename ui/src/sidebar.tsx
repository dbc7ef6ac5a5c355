import { useEffect, useRef } from 'preact/hooks';

import appIcon from './assets/app-icon.svg';
import { ROUTES, type Section } from './routes';

const SECTIONS: readonly Section[] = ['Workspace', 'Dev Tools', 'Media', 'Manage', 'App'];

export function Sidebar({ current }: { current: string }) {
  const nav = useRef<HTMLElement>(null);
  // In the narrow strip layout the chosen destination may lie outside the visible part.
  // Item widths change once the font has loaded, so look again then.
  useEffect(() => {
    const reveal = () =>
      nav.current?.querySelector('.nav-item.active')?.scrollIntoView({ block: 'nearest', inline: 'center' });
    reveal();
    document.fonts?.ready.then(reveal);
  }, [current]);

  return (
    <nav class="sidebar" aria-label="Main" ref={nav}>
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
