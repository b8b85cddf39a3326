// The real page in Chromium, driven by real input through its DevTools protocol (the mouse, the
// keyboard, a touch screen), and read back as a person and a screen reader meet it: the columns,
// the canvas (byte for byte the picture the program's own turning and canvas draw, and what the
// screen shows of it), the error box, the keyboard alone, the accessibility tree, a reload with
// the network gone, a device pixel ratio of 2, and the messages where the module cannot start.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  ClientHeight, ClientWidth, SurfaceHeight, SurfaceWidth, accessibilityTree, boxOf, canvasPixels, control, difference,
  digestOf, drawnSurfaces, itemsOf, keepScreenshot, launchChromium, newPage, openQuorvel,
  screenshotPixels, serveSite, site,
} from './harness.mjs';

// Waits until check() holds (it may be async), or fails with what describe() says then.
async function eventually(check, describe, timeout = 10000) {
  const end = Date.now() + timeout;
  for (;;) {
    if (await check()) {
      return;
    }
    if (Date.now() > end) {
      assert.fail(await describe());
    }
    await new Promise((done) => setTimeout(done, 20));
  }
}

// Until the page has shown a frame: what the last input led to is painted.
function nextFrame(page) {
  return page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

// Clicks the drawing area at a surface pixel (x, y), with this button, where a mouse on that
// pixel is at a device pixel ratio of 1: at its top left corner, in whole CSS pixels.
async function clickImage(page, [x, y], button = 'left') {
  const box = await boxOf(page, 'img');
  await page.mouse.click(box.x + x, box.y + y, { button });
}

async function pointsShown(page) {
  const xs = await itemsOf(page, 'lbX');
  const ys = await itemsOf(page, 'lbY');
  return xs.map((x, i) => `${x},${ys[i]}`);
}

// Whether an RGBA picture of width x (ratio) is the surface scaled by whole blocks of ratio x ratio.
function blocksDiffering(shown, width, height, surface, ratio) {
  if (width !== SurfaceWidth * ratio || height !== SurfaceHeight * ratio) {
    return width * height || 1;
  }
  let differing = 0;
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      differing += shown.readUInt32BE((y * width + x) * 4) !==
                   surface.readUInt32BE((Math.floor(y / ratio) * SurfaceWidth + Math.floor(x / ratio)) * 4);
    }
  }
  return differing;
}

// How many surface pixels differ from the device pixel under the middle of their place, in a
// screenshot of the whole page at this device pixel ratio; `box` is the surface's place in CSS
// pixels of the page (the form's pixels: the form is at the page's origin).
function sampledDiffering(screen, box, surface, ratio) {
  let differing = 0;
  for (let y = 0; y < SurfaceHeight; ++y) {
    const deviceY = Math.floor((box.y + y + 0.5) * ratio);
    for (let x = 0; x < SurfaceWidth; ++x) {
      const deviceX = Math.floor((box.x + x + 0.5) * ratio);
      differing += screen.pixels.readUInt32BE((deviceY * screen.width + deviceX) * 4) !==
                   surface.readUInt32BE((y * SurfaceWidth + x) * 4);
    }
  }
  return differing;
}

// The canvas becomes the expected surface, byte for byte (at a device pixel ratio r the canvas
// has r x r device pixels a surface pixel, each block the surface pixel's colour); then the
// screen shows it, pixel for pixel.
async function expectSurface(page, expected, { ratio = 1, label = '' } = {}) {
  let shown;
  await eventually(async () => {
    shown = await canvasPixels(page);
    return blocksDiffering(shown.pixels, shown.width, shown.height, expected.pixels, ratio) === 0;
  }, () => {
    if (ratio !== 1) {
      return `${label}: the canvas (${shown.width} x ${shown.height}) differs from the drawn surface in ` +
             `${blocksDiffering(shown.pixels, shown.width, shown.height, expected.pixels, ratio)} pixels`;
    }
    const { count, first } = difference(shown.pixels, expected.pixels, SurfaceWidth);
    return `${label}: the canvas differs from the drawn surface in ${count} pixels, the first ` +
           `${JSON.stringify(first)}; digest ${digestOf(shown.pixels)}, expected ${expected.digest}`;
  });
  if (ratio === 1) {
    assert.equal(digestOf(shown.pixels), expected.digest, label);
  }

  await nextFrame(page);
  const box = await boxOf(page, 'img');
  const screen = await screenshotPixels(page, { x: box.x, y: box.y, width: SurfaceWidth, height: SurfaceHeight });
  const differing = blocksDiffering(screen.pixels, screen.width, screen.height, expected.pixels, ratio);
  if (differing) {
    await keepScreenshot(page, 'web-' + label.replace(/\W+/g, '-'));
  }
  assert.equal(differing, 0, `${label}: screen pixels (of ${screen.width} x ${screen.height}) that are not the surface's`);
}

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

// Each test in a context of its own: its own storage, service worker and page.
async function withPage(options, use) {
  const page = await newPage(browser, options);
  try {
    await openQuorvel(page, options.url ?? server.url);
    return await use(page);
  } catch (error) {
    await keepScreenshot(page, 'web-failed-' + Date.now()).catch(() => {});
    throw error;
  } finally {
    await page.context().close();
  }
}

describe('the page', () => {
  test('is the program: titled by the form, the controls the layout names', () => withPage({}, async (page) => {
    assert.equal(await page.title(), 'Form1');
    for (const name of ['Form1', 'Panel1', 'ScrollBar1', 'pnlMain', 'Panel3', 'Panel4', 'lbX', 'lbY', 'Panel2',
                        'Panel5', 'btnClear', 'btnConnect', 'Edit1', 'img']) {
      assert.equal(await control(page, name).count(), 1, name);
    }
    assert.equal(await page.locator('canvas[data-name="img"]').count(), 1);
    const image = await boxOf(page, 'img');
    assert.deepEqual([image.x, image.y, image.width, image.height], [129, 31, SurfaceWidth, SurfaceHeight]);
  }));

  // The same clicks and keys as the desktop programs' same-pixels test (tests/e2e), at the same
  // angles: corners and edge middles that leave the surface when turned, both buttons, and a
  // point released below the surface after a press on it.
  test('clicks add points to the columns, and the canvas is the program\'s picture at every angle',
       () => withPage({}, async (page) => {
    const clicked = [[0, 0], [606, 0], [606, 523], [0, 523], [303, 262], [520, 60], [40, 470], [303, 0],
                     [0, 262], [606, 262], [303, 523], [150, 131]];
    const below = [303, 590 - 31];
    const turns = [[0, null, 0], [1, 'ArrowRight', 1], [45, 'ArrowRight', 44], [90, 'ArrowRight', 45],
                   [137, 'ArrowRight', 47], [360, 'End', 1], [359, 'ArrowLeft', 1], [0, 'Home', 1]];
    const points = [...clicked, below];
    const expected = drawnSurfaces(points, turns.map(([angle]) => angle % 360));

    for (let i = 0; i < clicked.length; ++i) {
      await clickImage(page, clicked[i], i % 2 === 0 ? 'left' : 'right');
    }
    const box = await boxOf(page, 'img');
    await page.mouse.move(box.x + 303, box.y + 450);
    await page.mouse.down();
    await page.mouse.move(box.x + below[0], box.y + below[1], { steps: 4 });
    await page.mouse.up();
    await eventually(async () => (await pointsShown(page)).length === points.length,
                     async () => `the columns show ${JSON.stringify(await pointsShown(page))}`);
    assert.deepEqual(await pointsShown(page), points.map(([x, y]) => `${x},${y}`));

    // The scroll bar has the focus from the start, and clicks on the drawing area leave it there.
    assert.equal(await page.evaluate(() => document.activeElement?.dataset.name), 'ScrollBar1');
    for (let i = 0; i < turns.length; ++i) {
      const [angle, key, times] = turns[i];
      for (let n = 0; n < times; ++n) {
        await page.keyboard.press(key);
      }
      // The edit box echoes the position from the first change on.
      if (times > 0) {
        await eventually(async () => (await control(page, 'Edit1').inputValue()) === String(angle),
                         async () => `the edit box shows ${await control(page, 'Edit1').inputValue()}, not ${angle}`);
      }
      await expectSurface(page, expected[i], { label: `${angle} degrees` });
      console.log(`# ${angle} degrees: ${expected[i].digest}`);
    }
  }));

  test('a tap adds a point as a left-button release does', () => withPage({ hasTouch: true }, async (page) => {
    const box = await boxOf(page, 'img');
    await page.touchscreen.tap(box.x + 100, box.y + 50);
    await page.touchscreen.tap(box.x + 300, box.y + 200);
    await eventually(async () => (await pointsShown(page)).length === 2,
                     async () => `the columns show ${JSON.stringify(await pointsShown(page))}`);
    assert.deepEqual(await pointsShown(page), ['100,50', '300,200']);
    await expectSurface(page, drawnSurfaces([[100, 50], [300, 200]], [0])[0], { label: 'after two taps' });
  }));

  // At each ratio each surface pixel shows as whole device pixels: no smoothing (only the
  // surface's black and white), the device pixel under the middle of each surface pixel's place
  // that pixel's colour, and at 2 the canvas and the screen every pixel a 2 x 2 block. A press on
  // a surface pixel's place lands on that pixel: at the middle of each place (the desktop
  // programs' scaled test's rule), and at 2 at either of its device pixels; the surface's last
  // column and row among them.
  for (const ratio of [1.25, 1.5, 2]) {
    test(`at a device pixel ratio of ${ratio}: whole pixels, no smoothing, a click on the pixel under the pointer`,
         () => withPage({ deviceScaleFactor: ratio }, async (page) => {
      const box = await boxOf(page, 'img');
      const presses = ratio === 2
        ? [[100, 50], [400.5, 300], [606.5, 523.5], [250, 400.5]]
        : [[100.5, 50.5], [400.5, 300.5], [606.5, 523.5], [250.5, 400.5]];
      for (const [x, y] of presses) {
        await page.mouse.click(box.x + x, box.y + y);
      }
      const points = presses.map(([x, y]) => [Math.floor(x), Math.floor(y)]);
      await eventually(async () => (await pointsShown(page)).length === points.length,
                       async () => `the columns show ${JSON.stringify(await pointsShown(page))}`);
      assert.deepEqual(await pointsShown(page), points.map(([x, y]) => `${x},${y}`));
      const expected = drawnSurfaces(points, [0])[0];
      if (ratio === 2) {
        await expectSurface(page, expected, { ratio, label: `ratio ${ratio}` });
        return;
      }
      // The screen as a whole, in its own pixels: each surface pixel at the device pixel under
      // the middle of its place in the form, as the desktop programs' scaled test reads them.
      let screen;
      await eventually(async () => {
        await nextFrame(page);
        screen = await screenshotPixels(page, { x: 0, y: 0, width: ClientWidth, height: ClientHeight });
        return sampledDiffering(screen, box, expected.pixels, ratio) === 0;
      }, () => `ratio ${ratio}: ${sampledDiffering(screen, box, expected.pixels, ratio)} surface pixels ` +
               'not shown at the middle of their place');
      // Every device pixel wholly inside the surface's place is black or white.
      let greys = 0;
      for (let y = Math.ceil(box.y * ratio); y < Math.ceil((box.y + SurfaceHeight) * ratio) - 1; ++y) {
        for (let x = Math.ceil(box.x * ratio); x < Math.ceil((box.x + SurfaceWidth) * ratio) - 1; ++x) {
          const value = screen.pixels.readUInt32BE((y * screen.width + x) * 4);
          greys += value !== 0x000000ff && value !== 0xffffffff;
        }
      }
      assert.equal(greys, 0, 'screen pixels neither black nor white');
    }));
  }
});

describe('the error box', () => {
  async function openBox(page) {
    const box = page.locator('dialog.error-box');
    await eventually(() => box.isVisible(), () => 'no error box');
    assert.equal(await box.locator('.caption').textContent(), 'Quorvel');
    assert.equal(await box.locator('.text').textContent(), 'List index out of bounds (0)');
    assert.equal(await box.getByRole('button').textContent(), 'OK');
    return box;
  }

  // After the box, the program goes on: a click adds a point and draws.
  async function goesOn(page) {
    await clickImage(page, [10, 10]);
    await clickImage(page, [60, 40]);
    await eventually(async () => (await pointsShown(page)).length === 2,
                     async () => `the columns show ${JSON.stringify(await pointsShown(page))}`);
    await expectSurface(page, drawnSurfaces([[10, 10], [60, 40]], [0])[0], { label: 'after the box' });
  }

  test('Connect with no points opens it; OK by mouse closes it and the program goes on',
       () => withPage({}, async (page) => {
    await control(page, 'btnConnect').click();
    const box = await openBox(page);
    // A screen reader meets it as a dialog that asks for attention, named by its caption, its
    // text as its description.
    const dialog = (await accessibilityTree(page)).find((node) => ['alertdialog', 'dialog'].includes(node.role?.value));
    assert.ok(dialog, 'no dialog in the accessibility tree');
    assert.equal(dialog.name?.value, 'Quorvel');
    assert.equal(dialog.description?.value, 'List index out of bounds (0)');
    await box.getByRole('button').click();
    await eventually(async () => !(await box.isVisible()), () => 'the box is still open');
    await goesOn(page);
  }));

  test('Return presses OK, even typed ahead as the box opens', () => withPage({}, async (page) => {
    // Counts the box's openings, however short: each time its open attribute is put on (a
    // change from no value), even if it is gone again by the time the observer hears of it.
    await page.evaluate(() => {
      window.boxOpenings = 0;
      new MutationObserver((changes) => {
        for (const change of changes) {
          if (change.target.matches?.('dialog.error-box') && change.oldValue === null) {
            ++window.boxOpenings;
          }
        }
      }).observe(document, { subtree: true, attributes: true, attributeFilter: ['open'], attributeOldValue: true });
    });
    // The Return goes at once after the release that presses Connect, before the box is open;
    // a few times, as a race shows itself only now and then.
    const connect = await boxOf(page, 'btnConnect');
    const box = page.locator('dialog.error-box');
    for (let attempt = 1; attempt <= 5; ++attempt) {
      await page.mouse.move(connect.x + 20, connect.y + 10);
      await page.mouse.down();
      await page.mouse.up();
      await page.keyboard.press('Enter');
      await eventually(async () => await page.evaluate(() => window.boxOpenings) === attempt &&
                                   !(await box.isVisible()),
                       async () => `attempt ${attempt}: opened ${await page.evaluate(() => window.boxOpenings)} ` +
                                   `times, open now: ${await box.isVisible()}`);
    }
    // And once it is plainly open.
    await control(page, 'btnConnect').click();
    await openBox(page);
    await page.keyboard.press('Enter');
    await eventually(async () => !(await box.isVisible()), () => 'the box is still open');
    await goesOn(page);
  }));
});

test('keyboard alone: Tab order, focus marks, the buttons, the scroll bar', () => withPage({}, async (page) => {
  const focused = () => page.evaluate(() => document.activeElement?.dataset.name ?? null);
  assert.equal(await focused(), 'ScrollBar1');
  for (const key of ['ArrowRight', 'ArrowRight', 'ArrowRight', 'PageUp', 'ArrowLeft']) {
    await page.keyboard.press(key);
  }
  await eventually(async () => (await control(page, 'Edit1').inputValue()) === '1',
                   async () => `the edit box shows ${await control(page, 'Edit1').inputValue()}`);
  assert.equal(await control(page, 'ScrollBar1').getAttribute('aria-valuenow'), '1');

  // The tab order of the layout, from the scroll bar round to it again, and back. The program
  // takes its keys in its own loop: each move is waited for.
  const focusMoves = async (key, to) => {
    await page.keyboard.press(key);
    await eventually(async () => (await focused()) === to,
                     async () => `${key}: the focus is on ${await focused()}, not ${to}`);
  };
  for (const name of ['lbY', 'lbX', 'btnClear', 'btnConnect', 'Edit1', 'ScrollBar1']) {
    await focusMoves('Tab', name);
  }
  await focusMoves('Shift+Tab', 'Edit1');
  await focusMoves('Shift+Tab', 'btnConnect');
  // A focused button shows its mark.
  const outline = await control(page, 'btnConnect').evaluate((element) => getComputedStyle(element).outlineStyle);
  assert.notEqual(outline, 'none');

  // Space on Connect with no points: the box; Return closes it and the focus is back on Connect.
  await page.keyboard.press(' ');
  const box = page.locator('dialog.error-box');
  await eventually(() => box.isVisible(), () => 'no error box after Space on Connect');
  await page.keyboard.press('Enter');
  await eventually(async () => !(await box.isVisible()), () => 'the box is still open');
  await eventually(async () => (await focused()) === 'btnConnect', async () => `the focus is on ${await focused()}`);
  // Keypad Enter presses the button too.
  await page.keyboard.press('NumpadEnter');
  await eventually(() => box.isVisible(), () => 'no error box after keypad Enter on Connect');
  await page.keyboard.press('Enter');
  await eventually(async () => !(await box.isVisible()), () => 'the box is still open');
}));

test('the accessibility tree: names, roles and the scroll bar\'s value', () => withPage({}, async (page) => {
  for (let i = 0; i < 5; ++i) {
    await page.keyboard.press('ArrowRight');
  }
  await clickImage(page, [100, 50]);
  await eventually(async () => (await pointsShown(page)).length === 1, () => 'no point');
  await eventually(async () => (await control(page, 'Edit1').inputValue()) === '5', () => 'not at 5');

  const nodes = await accessibilityTree(page);
  // The nodes of controls, not of the text inside them.
  const named = (name) => nodes.filter((node) => node.name?.value === name &&
                                                 !['StaticText', 'InlineTextBox'].includes(node.role?.value));
  const roleOf = (node) => node.role?.value;
  const property = (node, name) => node.properties?.find((p) => p.name === name)?.value?.value;
  const one = (name) => {
    const found = named(name);
    assert.equal(found.length, 1, `nodes named "${name}": ${found.map(roleOf).join(', ')}`);
    return found[0];
  };
  // The controls a screen reader finds on the desktop, with the same names.
  assert.equal(roleOf(one('Clear')), 'button');
  assert.equal(roleOf(one('Connect')), 'button');
  assert.equal(roleOf(one('Edit1')), 'textbox');
  assert.equal(roleOf(one('X')), 'listbox');
  assert.equal(roleOf(one('Y')), 'listbox');
  const image = one('img');
  assert.ok(['canvas', 'img', 'image'].includes(roleOf(image).toLowerCase()), `the drawing area's role is ${roleOf(image)}`);
  assert.match(image.description?.value ?? '', /each click adds a point/);
  const bar = one('ScrollBar1');
  assert.equal(roleOf(bar), 'scrollbar');
  assert.equal(bar.value?.value ?? property(bar, 'valuetext'), 5);
  assert.equal(property(bar, 'valuemin'), 0);
  assert.equal(property(bar, 'valuemax'), 360);
  assert.equal(property(bar, 'orientation'), 'horizontal');
  // The point's coordinates as the columns' options.
  const options = nodes.filter((node) => roleOf(node) === 'option').map((node) => node.name?.value);
  assert.deepEqual(options.sort(), ['100', '50']);
  // Every control the layout names has a name.
  for (const node of nodes.filter((node) => ['button', 'textbox', 'listbox', 'scrollbar'].includes(roleOf(node)))) {
    assert.ok(node.name?.value, `a ${roleOf(node)} without a name`);
  }
}));

test('a page visited once loads and runs with the network gone', async () => {
  const own = await serveSite();
  const page = await newPage(browser);
  try {
    await openQuorvel(page, own.url);
    await page.evaluate(async () => {
      await navigator.serviceWorker.ready;
    });
    await own.close();
    await page.context().setOffline(true);
    const asked = own.requests.length;
    await page.reload();
    await page.waitForSelector('[data-name="Form1"]', { timeout: 20000 });
    await page.waitForFunction(() => document.getElementById('quorvel-status').hidden);
    assert.equal(own.requests.length, asked, 'requests reached the server');
    await clickImage(page, [200, 100]);
    await clickImage(page, [250, 300]);
    await eventually(async () => (await pointsShown(page)).length === 2, () => 'no points offline');
    await expectSurface(page, drawnSurfaces([[200, 100], [250, 300]], [0])[0], { label: 'offline' });
  } finally {
    await page.context().close();
  }
});

describe('where the module cannot start, the page names what failed', () => {
  const module = readFileSync(join(site, 'Quorvel.wasm'));
  // The module with its code section's bytes scrambled past the header.
  const damaged = Buffer.from(module);
  for (let i = Math.floor(damaged.length / 2); i < damaged.length; i += 7) {
    damaged[i] ^= 0x5a;
  }
  const cases = [
    ['Quorvel.wasm missing', { '/Quorvel.wasm': { status: 404, type: 'text/plain', body: 'Not Found' } },
     /^Quorvel could not start: Quorvel\.wasm could not be loaded \(404 Not Found\)\.$/],
    ['a web page where Quorvel.wasm should be', { '/Quorvel.wasm': { type: 'text/html', body: '<!DOCTYPE html><p>Moved' } },
     /^Quorvel could not start: Quorvel\.wasm is not a WebAssembly module \(the server sent text\/html\)\.$/],
    ['Quorvel.wasm damaged', { '/Quorvel.wasm': { type: 'application/wasm', body: damaged } },
     /^Quorvel could not start: Quorvel\.wasm is damaged \(CompileError: .+\)\.$/],
    ['Quorvel.js missing', { '/Quorvel.js': { status: 404, type: 'text/plain', body: 'Not Found' } },
     /^Quorvel could not start: Quorvel\.js could not be loaded \(404 Not Found\)\.$/],
    ['Quorvel.js sent as plain text, which the browser will not run',
     { '/Quorvel.js': { type: 'text/plain', headers: { 'X-Content-Type-Options': 'nosniff' }, file: 'Quorvel.js' } },
     /^Quorvel could not start: Quorvel\.js could not be run \(the server sent it as text\/plain\)\.$/],
    ['Quorvel.js damaged', { '/Quorvel.js': { type: 'text/javascript', body: 'var Module = Module || {; (' } },
     /^Quorvel could not start: Quorvel\.js is damaged \(SyntaxError: .+\)\.$/],
  ];
  for (const [name, replies, message] of cases) {
    test(name, async () => {
      const own = await serveSite({ replies });
      const page = await newPage(browser);
      try {
        await page.goto(own.url);
        const status = page.locator('#quorvel-status[role="alert"]');
        await eventually(() => status.isVisible(), () => 'no message');
        assert.match(await status.textContent(), message);
      } finally {
        await page.context().close();
        await own.close();
      }
    });
  }
});
