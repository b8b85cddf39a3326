// The time from the start of a page load to the first frame that shows the program's form, from a
// server on loopback, in headless Chromium: ten loads, each in a fresh context (nothing cached,
// no service worker yet), the median and the slowest printed.
//     node bench/web/first-frame.mjs [SITE]          (default build/web/site)
import { resolve } from 'node:path';

import { launchChromium, newPage, serveSite } from '../../tests/web/harness.mjs';

const root = resolve(process.argv[2] ?? 'build/web/site');
const server = await serveSite({ root });
const browser = await launchChromium();
const times = [];
try {
  for (let load = 0; load < 10; ++load) {
    const page = await newPage(browser);
    // From the page's first script on: the frame after the form's element is there.
    await page.addInitScript(() => {
      window.firstFrame = new Promise((done) => {
        const seen = () => {
          if (document.querySelector('[data-name="Form1"]')) {
            observer.disconnect();
            requestAnimationFrame(() => done(performance.now()));
            return true;
          }
          return false;
        };
        const observer = new MutationObserver(seen);
        observer.observe(document, { childList: true, subtree: true });
      });
    });
    await page.goto(server.url);
    times.push(await page.evaluate(() => window.firstFrame));
    await page.context().close();
  }
} finally {
  await browser.close();
  await server.close();
}
times.sort((a, b) => a - b);
console.log(`first frame: median ${times[5].toFixed(0)} ms, slowest ${times[9].toFixed(0)} ms, ` +
            `fastest ${times[0].toFixed(0)} ms, over ${times.length} loads`);
