// What the page's tests share: the site served on loopback, Debian's Chromium started headless
// through Playwright's core package (its DevTools protocol: real mouse, key and touch input), the
// page opened and waited for, its canvas and screenshots read back as pixels, and the surface the
// program's own drawing code draws for a figure.
//
// Environment (CTest sets it): QUORVEL_SITE, the site's folder; QUORVEL_CHROMIUM, the browser
// (default /usr/bin/chromium); QUORVEL_DRAWN_SURFACE and QUORVEL_NODE_RUN, the program that
// draws a figure's surface and the runner it needs; QUORVEL_SCREENSHOTS, where pictures of
// failures go.
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync, mkdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { inflateSync } from 'node:zlib';

let chromium;
try {
  ({ chromium } = await import('playwright-core'));
} catch (error) {
  throw new Error('playwright-core is not installed in tests/web/node_modules: ' +
                  'bash scripts/install-deps web (' + error.message + ')');
}

export const site = resolve(process.env.QUORVEL_SITE ?? 'build/web/site');

// The layout's sizes: the form's client area and the drawing surface.
export const ClientWidth = 736;
export const ClientHeight = 596;
export const SurfaceWidth = 607;
export const SurfaceHeight = 524;

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json',
  '.woff': 'font/woff',
  '.png': 'image/png',
  '.txt': 'text/plain; charset=utf-8',
};

// Serves the site on 127.0.0.1 at a free port. `replies` maps a path ('/Quorvel.wasm') to what
// to answer in its place: { status, type, headers, and body or file (a file of the site) }. Every request's path is kept in `requests`.
export async function serveSite({ root = site, replies = {} } = {}) {
  const requests = [];
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    requests.push(path);
    const reply = replies[path];
    if (reply) {
      const body = reply.body ?? (reply.file ? readFileSync(join(root, reply.file)) : '');
      response.writeHead(reply.status ?? 200, {
        'Content-Type': reply.type ?? 'application/octet-stream', ...reply.headers,
      });
      response.end(request.method === 'HEAD' ? undefined : body);
      return;
    }
    const file = normalize(join(root, path.endsWith('/') ? path + 'index.html' : path));
    if (!file.startsWith(root + sep)) {
      response.writeHead(403).end();
      return;
    }
    let body;
    try {
      body = readFileSync(file);
    } catch {
      response.writeHead(404, { 'Content-Type': 'text/plain' }).end('Not Found');
      return;
    }
    response.writeHead(200, {
      'Content-Type': types[extname(file)] ?? 'application/octet-stream',
      'Cache-Control': 'no-cache',
    });
    response.end(request.method === 'HEAD' ? undefined : body);
  });
  const sockets = new Set();
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    requests,
    // Stops answering at once: the network is gone for the page.
    async close() {
      for (const socket of sockets) {
        socket.destroy();
      }
      await new Promise((done) => server.close(done));
    },
  };
}

// Debian's Chromium, headless; without its sandbox where it runs as root (it refuses otherwise).
export async function launchChromium(args = []) {
  const executablePath = process.env.QUORVEL_CHROMIUM ?? '/usr/bin/chromium';
  return chromium.launch({
    executablePath,
    headless: true,
    args: [...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []), ...args],
  });
}

// Runs use(browser) with a browser of its own, closed however use ends.
export async function withChromium(args, use) {
  const browser = await launchChromium(args);
  try {
    return await use(browser);
  } finally {
    await browser.close();
  }
}

// Runs use(context) in a browser with a profile on disk, as a person's browser has, in a
// temporary folder: what Chromium does only outside its private windows (offering to install
// an app) needs one.
export async function withProfile(use, { width = ClientWidth, height = ClientHeight } = {}) {
  const folder = mkdtempSync(join(tmpdir(), 'quorvel-profile-'));
  const context = await chromium.launchPersistentContext(folder, {
    executablePath: process.env.QUORVEL_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
    viewport: { width, height },
  });
  try {
    return await use(context);
  } finally {
    await context.close();
    rmSync(folder, { recursive: true, force: true });
  }
}

// A new browser context (its own storage and service workers) with a window of the form's client
// size, and a page in it.
export async function newPage(browser, { deviceScaleFactor = 1, hasTouch = false, javaScriptEnabled = true,
                                         width = ClientWidth, height = ClientHeight } = {}) {
  const context = await browser.newContext({
    viewport: { width, height }, deviceScaleFactor, hasTouch, javaScriptEnabled,
  });
  const page = await context.newPage();
  page.on('pageerror', (error) => console.log('# page error: ' + error.message));
  return page;
}

// Opens the program and waits until its form is there and its loader's message is gone.
export async function openQuorvel(page, url) {
  await page.goto(url);
  await page.waitForSelector('[data-name="Form1"]', { timeout: 20000 });
  await page.waitForFunction(() => document.getElementById('quorvel-status').hidden, null,
                             { timeout: 20000 });
  await page.evaluate(() => document.fonts.ready);
}

// The element of a control, by its component name.
export function control(page, name) {
  return page.locator(`[data-name="${name}"]`);
}

// A control's box in CSS pixels of the page.
export async function boxOf(page, name) {
  const box = await control(page, name).boundingBox();
  if (!box) {
    throw new Error(`no box for the control ${name}`);
  }
  return box;
}

// The texts of a list box's items, in order.
export async function itemsOf(page, name) {
  return page.evaluate((name) => {
    const list = document.querySelector(`[data-name="${name}"]`);
    const rows = [...list.querySelectorAll('[role="option"]')];
    return rows.sort((a, b) => Number(a.getAttribute('aria-posinset') ?? 0) -
                               Number(b.getAttribute('aria-posinset') ?? 0))
               .map((row) => row.textContent);
  }, name);
}

// The canvas's pixels as the program left them: RGBA, row by row.
export async function canvasPixels(page, name = 'img') {
  const data = await page.evaluate((name) => {
    const canvas = document.querySelector(`canvas[data-name="${name}"]`);
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < pixels.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000));
    }
    return { width: canvas.width, height: canvas.height, pixels: btoa(text) };
  }, name);
  return { width: data.width, height: data.height, pixels: Buffer.from(data.pixels, 'base64') };
}

// The surfaces the program's own turning and canvas draw for these points, clicked in order, at
// each angle: RGBA like the canvas's, each with the FNV-1a digest of its bytes.
export function drawnSurfaces(points, angles) {
  const folder = mkdtempSync(join(tmpdir(), 'quorvel-drawn-'));
  try {
    const output = execFileSync(process.env.QUORVEL_NODE_RUN, [
      process.env.QUORVEL_DRAWN_SURFACE, folder, ...points.map(([x, y]) => `${x},${y}`), '--',
      ...angles.map(String)], { encoding: 'utf8' });
    const digests = output.trim().split('\n').map((line) => line.split(' ')[1]);
    return angles.map((angle, i) => ({
      angle, digest: digests[i], pixels: readFileSync(join(folder, `surface-${angle}.rgba`)),
    }));
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// FNV-1a over bytes, 64 bits, as hex: the digest drawn_surface prints.
export function digestOf(bytes) {
  let hash = 0xcbf29ce484222325n;
  for (const byte of bytes) {
    hash = ((hash ^ BigInt(byte)) * 0x100000001b3n) & 0xffffffffffffffffn;
  }
  return hash.toString(16).padStart(16, '0');
}

// How two RGBA pictures of one size differ: the count of differing pixels and the first.
export function difference(shown, expected, width) {
  let count = 0;
  let first = null;
  for (let i = 0; i < expected.length; i += 4) {
    if (shown.readUInt32BE(i) !== expected.readUInt32BE(i)) {
      if (!first) {
        first = { x: (i / 4) % width, y: Math.floor(i / 4 / width),
                  shown: shown.readUInt32BE(i).toString(16), expected: expected.readUInt32BE(i).toString(16) };
      }
      ++count;
    }
  }
  return { count, first };
}

// A screenshot as RGBA pixels; `clip` in CSS pixels.
export async function screenshotPixels(page, clip) {
  return decodePng(await page.screenshot({ clip, animations: 'disabled', caret: 'hide' }));
}

// PNG, 8 bits a channel, RGB or RGBA (what Chromium writes), to RGBA.
export function decodePng(png) {
  let at = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const data = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at);
    const kind = png.toString('latin1', at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || (body[9] !== 2 && body[9] !== 6) || body[12] !== 0) {
        throw new Error('a PNG of a kind this reader does not read');
      }
      channels = body[9] === 6 ? 4 : 3;
    } else if (kind === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(width * height * 4);
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? line[i - channels] : 0;
      const b = previous[i];
      const c = i >= channels ? previous[i - channels] : 0;
      let add = 0;
      if (filter === 1) add = a;
      else if (filter === 2) add = b;
      else if (filter === 3) add = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = (line[i] + add) & 0xff;
    }
    for (let x = 0; x < width; ++x) {
      for (let k = 0; k < 4; ++k) {
        pixels[(y * width + x) * 4 + k] = k < channels ? line[x * channels + k] : 0xff;
      }
    }
    previous = line;
  }
  return { width, height, pixels };
}

// Keeps a picture of the page where a failing test's reader can look at it.
export async function keepScreenshot(page, name) {
  const folder = process.env.QUORVEL_SCREENSHOTS;
  if (!folder) {
    return;
  }
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, name + '.png'), await page.screenshot());
}

// Chromium's accessibility tree of the page, as a screen reader gets it (DevTools protocol).
export async function accessibilityTree(page) {
  const session = await page.context().newCDPSession(page);
  try {
    const { nodes } = await session.send('Accessibility.getFullAXTree');
    return nodes.filter((node) => !node.ignored);
  } finally {
    await session.detach();
  }
}
