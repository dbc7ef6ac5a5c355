import '@fontsource-variable/inter';
import './styles.css';

import { render } from 'preact';

import { App } from './app';
import { preloadViews } from './lazy_view';

render(<App />, document.getElementById('root')!);
// The other pages' modules load once the first frame is up, so no later visit waits for one.
requestAnimationFrame(() => setTimeout(() => void preloadViews()));
