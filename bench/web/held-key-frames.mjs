// The page's frames while Right is held on the scroll bar, in headless Chromium, with the
// program's columns holding N points (quorvel_probe_web):
//     node bench/web/held-key-frames.mjs PROBE.js [--points N] [--rate R] [--seconds S]
// It clicks the N-th point in with a real click, waits for the figure, then holds Right for S
// seconds (4), the key repeating R times a second (60) after 250 ms, as a keyboard does, all
// through the DevTools protocol. The page counts its frames: each time the canvas is given a
// picture (putImageData, which the backend calls once a paint) with the step the edit box shows
// then. It prints steps and frames a second while the key is held, the longest wait between two
// frames, how many steps the picture was behind the scroll bar and behind where it ended when the
// key was let go, and how long after that the last frame came.
import { readFileSync } from 'node:fs';
import { basename, dirname, join, resolve } from 'node:path';

import { boxOf, launchChromium, newPage, serveSite } from '../../tests/web/harness.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf('--' + name);
  return at >= 0 ? Number(args[at + 1]) : fallback;
};
const program = resolve(args.find((arg) => arg.endsWith('.js')) ?? 'build/web/bench/web/quorvel_probe_web.js');
const points = option('points', 100000);
const rate = option('rate', 60);
const seconds = option('seconds', 4);

const wasm = join(dirname(program), basename(program, '.js') + '.wasm');
const server = await serveSite({
  replies: {
    '/Quorvel.js': { type: 'text/javascript', body: readFileSync(program) },
    '/Quorvel.wasm': { type: 'application/wasm', body: readFileSync(wasm) },
  },
});
const browser = await launchChromium();
try {
  const page = await newPage(browser);
  await page.addInitScript(() => {
    window.frames_ = [];
    window.steps_ = [];
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function (...rest) {
      put.apply(this, rest);
      const edit = document.querySelector('[data-name="Edit1"]');
      window.frames_.push([performance.now(), edit ? edit.value : '']);
    };
    // Each step the edit box shows, when it first shows it.
    const watch = () => {
      const edit = document.querySelector('[data-name="Edit1"]');
      const value = edit ? edit.value : '';
      if (window.steps_.length === 0 || window.steps_[window.steps_.length - 1][1] !== value) {
        window.steps_.push([performance.now(), value]);
      }
      requestAnimationFrame(watch);
    };
    requestAnimationFrame(watch);
  });
  await page.goto(`${server.url}?points=${points}`);
  await page.waitForSelector('[data-name="Form1"]');
  await page.waitForFunction(() => document.getElementById('quorvel-status').hidden);
  const image = await boxOf(page, 'img');
  const before = await page.evaluate(() => window.frames_.length);
  await page.mouse.click(image.x + 300, image.y + 200);
  await page.waitForFunction((before) => window.frames_.length > before, before, { timeout: 60000 });
  const rows = await page.evaluate(() => document.querySelectorAll('[data-name="lbX"] [role="option"]').length);

  // The key held: one press, then repeats at the rate after the keyboard's delay. What is
  // measured starts with the first repeat.
  await page.keyboard.down('ArrowRight');
  let sent = 1;
  const began = Date.now();
  await new Promise((done) => setTimeout(done, 250));
  const start = await page.evaluate(() => performance.now());
  while (Date.now() - began < seconds * 1000) {
    const due = began + 250 + (sent * 1000) / rate;
    const wait = due - Date.now();
    if (wait > 0) {
      await new Promise((done) => setTimeout(done, wait));
    }
    await page.keyboard.down('ArrowRight');
    ++sent;
  }
  await page.keyboard.up('ArrowRight');
  const { stop, positionAtStop } = await page.evaluate(() => ({
    stop: performance.now(),
    positionAtStop: Number(document.querySelector('[data-name="ScrollBar1"]').getAttribute('aria-valuenow')),
  }));
  // Until the page has painted nothing new for half a second.
  for (let count = -1; ;) {
    await new Promise((done) => setTimeout(done, 500));
    const now = await page.evaluate(() => window.frames_.length);
    if (now === count) {
      break;
    }
    count = now;
  }
  const { frames, steps, position } = await page.evaluate(() => ({
    frames: window.frames_, steps: window.steps_,
    position: Number(document.querySelector('[data-name="ScrollBar1"]').getAttribute('aria-valuenow')),
  }));
  const shownAtStop = Number(frames.filter(([time]) => time <= stop).pop()?.[1] ?? 0);
  const held = frames.filter(([time]) => time >= start && time <= stop);
  const stepsHeld = steps.filter(([time]) => time >= start && time <= stop);
  let longest = 0;
  for (let i = 1; i < held.length; ++i) {
    longest = Math.max(longest, held[i][0] - held[i - 1][0]);
  }
  const last = frames[frames.length - 1];
  const span = (stop - start) / 1000;
  console.log(`${points} points, Right held ${seconds} s repeating ${rate}/s: ${sent} presses sent, ` +
              `the scroll bar at ${position} (repeats that came while a step was still being drawn ` +
              `are taken as one); while held ${(stepsHeld.length / span).toFixed(1)} steps/s, ` +
              `${(held.length / span).toFixed(1)} frames/s, longest wait ${longest.toFixed(0)} ms; ` +
              `at the stop the picture was ${positionAtStop - shownAtStop} behind the scroll bar ` +
              `and ${position - shownAtStop} behind where it ended; the last frame (at ${last[1]}) ` +
              `${Math.max(0, last[0] - stop).toFixed(0)} ms after the stop`);
} finally {
  await browser.close();
  await server.close();
}
