// Runs drawfigure_web_bench (its .js and .wasm) in a page of headless Chromium and prints what it
// prints:
//     node bench/web/run-drawfigure.mjs build/web/bench/web/drawfigure_web_bench.js
// The page is the site's own (build/web/site) with the benchmark's module in place of the
// program's, so the backend meets the page it is made for.
import { readFileSync } from 'node:fs';
import { basename, dirname, join, resolve } from 'node:path';

import { launchChromium, newPage, serveSite, site } from '../../tests/web/harness.mjs';

const program = resolve(process.argv[2] ?? 'build/web/bench/web/drawfigure_web_bench.js');
const wasm = join(dirname(program), basename(program, '.js') + '.wasm');
const server = await serveSite({
  replies: {
    '/Quorvel.js': { type: 'text/javascript', body: readFileSync(program) },
    '/Quorvel.wasm': { type: 'application/wasm', body: readFileSync(wasm) },
  },
});
const browser = await launchChromium();
let status = 1;
try {
  const page = await newPage(browser);
  const finished = new Promise((done) => {
    page.on('console', (message) => {
      console.log(message.text());
      if (message.text() === 'done') {
        done();
      }
    });
  });
  await page.goto(server.url);
  await Promise.race([finished, new Promise((_, fail) => setTimeout(() => fail(new Error('no end in 120 s')), 120000))]);
  status = 0;
} finally {
  await browser.close();
  await server.close();
}
process.exit(status);
