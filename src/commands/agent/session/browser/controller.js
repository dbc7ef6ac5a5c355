// Drives one headless Chromium page for the agent's browser tools. Runs inside the sandbox under
// node; the agent reaches it with curl on the loopback interface.
'use strict';

const http = require('http');
const fs = require('fs');
const path = require('path');

const PORT = 9876;
const HOST = '127.0.0.1';
const DIR = '/workspace/.kestrune/browser';
const SCREENSHOTS = path.join(DIR, 'screenshots');
const TEXT_LIMIT = 50 * 1024;

function loadPlaywright() {
  try {
    return require('playwright-core');
  } catch (first) {
    return require('playwright');
  }
}

let browser = null;
let page = null;

function cut(text) {
  if (typeof text !== 'string') return text;
  return text.length > TEXT_LIMIT ? text.slice(0, TEXT_LIMIT) + '\n... (truncated)' : text;
}

async function pageInfo(withTitle) {
  if (!page) return {};
  try {
    return { url: page.url(), title: withTitle ? await page.title() : '' };
  } catch (error) {
    return {};
  }
}

async function launch() {
  if (browser && page) return;
  const { chromium } = loadPlaywright();
  const options = { headless: true, args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'] };
  if (process.env.KESTRUNE_CHROMIUM) options.executablePath = process.env.KESTRUNE_CHROMIUM;
  browser = await chromium.launch(options);
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  page = await context.newPage();
}

const routes = {
  async navigate(body) {
    await launch();
    await page.goto(body.url, { waitUntil: 'domcontentloaded', timeout: 30000 });
    return { success: true, ...(await pageInfo(true)) };
  },
  async screenshot(body) {
    if (!page) return { success: false, error: 'No page open \u2014 navigate first' };
    const file = path.join(SCREENSHOTS, Date.now() + '.png');
    await page.screenshot({ path: file, fullPage: !!body.fullPage });
    return { success: true, ...(await pageInfo(true)), screenshot_path: file };
  },
  async click(body) {
    if (!page) return { success: false, error: 'No page open' };
    await page.click(body.selector, { timeout: 10000 });
    return { success: true, ...(await pageInfo(false)) };
  },
  async type(body) {
    if (!page) return { success: false, error: 'No page open' };
    await page.fill(body.selector, body.text, { timeout: 10000 });
    return { success: true, ...(await pageInfo(false)) };
  },
  async getText(body) {
    if (!page) return { success: false, error: 'No page open' };
    const text = await page.$eval(body.selector || 'body', (element) => element.textContent || '');
    return { success: true, ...(await pageInfo(false)), content: cut(text) };
  },
  async getHtml(body) {
    if (!page) return { success: false, error: 'No page open' };
    const html = body.selector ? await page.$eval(body.selector, (element) => element.innerHTML) : await page.content();
    return { success: true, ...(await pageInfo(false)), content: cut(html) };
  },
  async evalJs(body) {
    if (!page) return { success: false, error: 'No page open' };
    const value = await page.evaluate(body.script);
    const answer = { success: true, ...(await pageInfo(false)) };
    if (value !== undefined) answer.result = typeof value === 'string' ? value : JSON.stringify(value);
    return answer;
  },
  async close() {
    if (browser) {
      try {
        await browser.close();
      } catch (error) {
        // Already gone.
      }
    }
    browser = null;
    page = null;
    return { success: true };
  },
};

function send(response, status, value) {
  response.writeHead(status, { 'Content-Type': 'application/json' });
  response.end(JSON.stringify(value));
}

fs.mkdirSync(SCREENSHOTS, { recursive: true });

const server = http.createServer((request, response) => {
  if (request.method === 'GET' && request.url === '/health') {
    send(response, 200, { status: 'ok', hasPage: page !== null });
    return;
  }
  if (request.method !== 'POST') {
    send(response, 405, { error: 'POST only' });
    return;
  }
  const route = (request.url || '/').slice(1);
  if (!Object.prototype.hasOwnProperty.call(routes, route)) {
    send(response, 404, { error: 'Unknown route: ' + route });
    return;
  }
  const chunks = [];
  request.on('data', (chunk) => chunks.push(chunk));
  request.on('end', async () => {
    const text = Buffer.concat(chunks).toString('utf8');
    let body;
    try {
      body = text.length === 0 ? {} : JSON.parse(text);
    } catch (error) {
      send(response, 400, { error: 'Invalid JSON' });
      return;
    }
    try {
      send(response, 200, await routes[route](body || {}));
    } catch (error) {
      send(response, 500, { success: false, error: String(error && error.message ? error.message : error) });
    }
  });
});

server.listen(PORT, HOST, () => console.log('Browser controller listening on :' + PORT));

process.on('SIGTERM', async () => {
  if (browser) {
    try {
      await browser.close();
    } catch (error) {
      // Closing on the way out.
    }
  }
  process.exit(0);
});
