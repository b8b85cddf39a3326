// The site as a static host serves it: its size, its manifest and icons as Chromium reads them,
// the web font drawn as the strike's own pixels, and the page's messages where the program
// cannot run at all (scripts off, no WebAssembly, opened from a file).
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { gzipSync } from 'node:zlib';

import { decodePng, launchChromium, newPage, screenshotPixels, serveSite, site, withChromium, withProfile }
  from './harness.mjs';

function filesOf(folder) {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    return statSync(path).isDirectory() ? filesOf(path) : [path];
  });
}

describe('the site', () => {
  let browser;
  let server;
  before(async () => {
    browser = await launchChromium();
    server = await serveSite();
  });
  after(async () => {
    await server?.close();
    await browser?.close();
  });

  test('is at most 400 KB compressed, font and program included', () => {
    const files = filesOf(site);
    const sizes = files.map((file) => [relative(site, file), gzipSync(readFileSync(file), { level: 9 }).length]);
    const total = sizes.reduce((sum, [, size]) => sum + size, 0);
    console.log('# compressed: ' + sizes.map(([name, size]) => `${name} ${size}`).join(', ') +
                `; total ${total} bytes`);
    for (const name of ['index.html', 'quorvel-loader.js', 'service-worker.js', 'manifest.webmanifest',
                        'fonts/ms-sans-serif.woff', 'fonts/ms-sans-serif-LICENSE.txt']) {
      assert.ok(sizes.some(([file]) => file === name), `the site has ${name}`);
    }
    assert.ok(total <= 400 * 1000, `${total} bytes compressed`);
  });

  test('has a manifest Chromium reads: name, id, standalone, icons of 192 and 512 pixels', async () => {
    const page = await newPage(browser);
    await page.goto(server.url);
    const session = await page.context().newCDPSession(page);
    const { url, errors } = await session.send('Page.getAppManifest', {});
    assert.ok(url.endsWith('/manifest.webmanifest'), url);
    assert.deepEqual(errors, []);
    const manifest = JSON.parse(readFileSync(join(site, 'manifest.webmanifest'), 'utf8'));
    assert.equal(manifest.name, 'Quorvel');
    assert.equal(manifest.display, 'standalone');
    // The app's id as Chromium has it: the application's one id, on the site's origin.
    const { appId } = await session.send('Page.getAppId');
    assert.equal(appId, new URL('/org.quorvel.Quorvel', server.url).href);
    assert.deepEqual(manifest.icons.map((icon) => icon.sizes).sort(), ['192x192', '512x512']);
    await page.context().close();
  });

  test('has icons that are the 32-pixel picture in whole blocks', () => {
    const small = decodePng(readFileSync(join(site, 'icons/quorvel-32.png')));
    assert.equal(small.width, 32);
    assert.equal(small.height, 32);
    for (const size of [192, 512]) {
      const icon = decodePng(readFileSync(join(site, `icons/quorvel-${size}.png`)));
      assert.equal(icon.width, size);
      assert.equal(icon.height, size);
      const factor = size / 32;
      let differing = 0;
      for (let y = 0; y < size; ++y) {
        for (let x = 0; x < size; ++x) {
          const at = (y * size + x) * 4;
          const from = (Math.floor(y / factor) * 32 + Math.floor(x / factor)) * 4;
          differing += icon.pixels.readUInt32BE(at) !== small.pixels.readUInt32BE(from);
        }
      }
      assert.equal(differing, 0, `pixels of the ${size}-pixel icon that are not their block's`);
    }
  });

  test('offers Chromium to install it', async () => {
    await withProfile(async (context) => {
      const page = await context.newPage();
      await page.goto(server.url);
      await page.evaluate(() => navigator.serviceWorker.ready);
      const session = await context.newCDPSession(page);
      const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
      assert.deepEqual(installabilityErrors, []);
    });
  });

  // The font's glyphs are the 13-pixel strike's pixels: at 11px (the em is the character
  // height) only black and white, no smoothing at any edge, and at a device pixel ratio of 2
  // each pixel is a 2 x 2 block. The strike's "A" and "g", as Wine's face has them.
  test('web font draws the strike\'s pixels at 11px', async () => {
    const strike = {
      A: ['...#...', '...#...', '..#.#..', '..#.#..', '.#...#.', '.#####.', '#.....#', '#.....#', '#.....#'],
    };
    const shown = {};
    for (const ratio of [1, 2]) {
      const page = await newPage(browser, { deviceScaleFactor: ratio, width: 200, height: 40 });
      await page.goto(server.url + 'fonts/ms-sans-serif-LICENSE.txt');
      await page.setContent(`<!DOCTYPE html><style>
        @font-face { font-family: "MS Sans Serif"; src: url("${server.url}fonts/ms-sans-serif.woff"); }
        body { margin: 0; background: #fff; }
        p { position: absolute; left: 3px; top: 2px; margin: 0; font: 11px "MS Sans Serif"; color: #000; }
        </style><p>A Clear Connect 0123456789 Xy</p>`);
      await page.evaluate(() => document.fonts.load('11px "MS Sans Serif"'));
      assert.ok(await page.evaluate(() => document.fonts.check('11px "MS Sans Serif"')), 'the font loaded');
      shown[ratio] = await screenshotPixels(page, { x: 0, y: 0, width: 200, height: 20 });
      await page.context().close();
    }
    const one = shown[1];
    const greys = new Set();
    for (let i = 0; i < one.pixels.length; i += 4) {
      const value = one.pixels.readUInt32BE(i);
      if (value !== 0x000000ff && value !== 0xffffffff) {
        greys.add(value.toString(16));
      }
    }
    assert.deepEqual([...greys], [], 'pixels neither black nor white');
    // Where the "A" is: the line's top at 2, its ascent of 11 to the baseline, the "A" 9 high.
    const rows = [];
    for (let y = 4; y < 13; ++y) {
      let row = '';
      for (let x = 3; x < 10; ++x) {
        row += one.pixels[(y * one.width + x) * 4] === 0 ? '#' : '.';
      }
      rows.push(row);
    }
    assert.deepEqual(rows, strike.A);
    const two = shown[2];
    let differing = 0;
    for (let y = 0; y < two.height; ++y) {
      for (let x = 0; x < two.width; ++x) {
        differing += two.pixels.readUInt32BE((y * two.width + x) * 4) !==
                     one.pixels.readUInt32BE((Math.floor(y / 2) * one.width + Math.floor(x / 2)) * 4);
      }
    }
    assert.equal(differing, 0, 'pixels at a ratio of 2 that are not their 2 x 2 block');
  });
});

describe('where the program cannot run at all, the page says why', () => {
  let server;
  before(async () => {
    server = await serveSite();
  });
  after(async () => {
    await server?.close();
  });

  async function messageOf(page) {
    await page.waitForFunction(() => {
      const status = document.getElementById('quorvel-status');
      return status && !status.hidden && status.getAttribute('role') === 'alert';
    }, null, { timeout: 20000 });
    return page.locator('#quorvel-status').textContent();
  }

  test('scripts off', () => withChromium([], async (browser) => {
    const page = await newPage(browser, { javaScriptEnabled: false });
    await page.goto(server.url);
    const message = page.getByText('Quorvel needs JavaScript, which this browser has switched off for this page.',
                                   { exact: true });
    assert.ok(await message.isVisible());
  }));

  // Chromium cannot be started without WebAssembly (its embedder exposes it whatever V8's
  // flags say), so the page starts in a window whose WebAssembly object is taken away first.
  test('no WebAssembly', () => withChromium([], async (browser) => {
    const page = await newPage(browser);
    await page.addInitScript(() => {
      delete globalThis.WebAssembly;
    });
    await page.goto(server.url);
    assert.equal(await messageOf(page),
                 'Quorvel needs WebAssembly, which this browser does not have or has switched off.');
    assert.ok(!server.requests.includes('/Quorvel.wasm'), 'the module was not asked for');
  }));

  test('opened from the file system: one line on how to serve it', () => withChromium([], async (browser) => {
    const page = await newPage(browser);
    await page.goto('file://' + join(site, 'index.html'));
    const message = await messageOf(page);
    assert.equal(message, 'Quorvel does not run from a file: serve this folder over HTTP ' +
                          '(python3 -m http.server in it) and open the address it prints.');
    const lines = await page.locator('#quorvel-status').evaluate((element) => {
      const range = document.createRange();
      range.selectNodeContents(element);
      return new Set([...range.getClientRects()].map((box) => Math.round(box.bottom))).size;
    });
    assert.equal(lines, 1, 'lines of the message');
  }));
});
