// Runs the web backend's window tests (window_test_web.js and its .wasm) in headless Chromium:
//   node run-window-tests.mjs --chromium PATH --fonts DIR [--ratio R] TEST.js [gtest arguments]
// It serves the test program and the web font from the loopback address, opens a page of the
// form's size with the given device pixel ratio, and does what the test's driver asks through
// Chromium's DevTools protocol, spoken over the pipe Chromium opens for it
// (--remote-debugging-pipe: JSON messages, each ended by a NUL byte), so it needs nothing but
// node: real mouse and key events, screenshots, the page's size. The test's output is printed as
// it comes; the exit status is the test's, or 1 if the page failed or did not finish in time.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { basename, dirname, extname, join } from 'node:path';

const args = process.argv.slice(2);
let chromium = 'chromium';
let fonts = '';
let ratio = 1;
let program = '';
const testArgs = [];
for (let i = 0; i < args.length; ++i) {
    if (args[i] === '--chromium') {
        chromium = args[++i];
    } else if (args[i] === '--fonts') {
        fonts = args[++i];
    } else if (args[i] === '--ratio') {
        ratio = Number(args[++i]);
    } else if (!program) {
        program = args[i];
    } else {
        testArgs.push(args[i]);
    }
}
if (!program) {
    console.error('usage: run-window-tests.mjs --chromium PATH --fonts DIR [--ratio R] TEST.js [args]');
    process.exit(2);
}

const kWidth = 736;
const kHeight = 596;
const kTimeoutMs = 280000;
const programName = basename(program);

const types = { '.js': 'text/javascript', '.wasm': 'application/wasm', '.woff': 'font/woff',
                '.html': 'text/html' };
const page = `<!doctype html>
<html><head><meta charset="utf-8"><title></title>
<style>
@font-face { font-family: "MS Sans Serif"; src: url("fonts/ms-sans-serif.woff") format("woff");
             font-display: block; }
html, body { margin: 0; height: 100%; overflow: hidden; }
</style></head>
<body><div id="quorvel"></div>
<script>
var Module = { arguments: ${JSON.stringify(testArgs)},
               print: function (text) { console.log(text); },
               printErr: function (text) { console.error(text); } };
document.fonts.load('11px "MS Sans Serif"').finally(function () {
    var script = document.createElement('script');
    script.src = ${JSON.stringify(programName)};
    document.body.appendChild(script);
});
</script></body></html>`;

const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    let file = '';
    if (path === '/' || path === '/index.html') {
        response.writeHead(200, { 'content-type': 'text/html' });
        response.end(page);
        return;
    }
    if (path.startsWith('/fonts/')) {
        file = join(fonts, basename(path));
    } else {
        file = join(dirname(program), basename(path));
    }
    if (!existsSync(file)) {
        response.writeHead(404);
        response.end();
        return;
    }
    response.writeHead(200, { 'content-type': types[extname(file)] || 'application/octet-stream' });
    response.end(readFileSync(file));
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const url = `http://127.0.0.1:${server.address().port}/`;

const profile = mkdtempSync(join(tmpdir(), 'quorvel-window-'));
const flags = ['--headless=new', '--remote-debugging-pipe', '--disable-gpu', '--no-first-run',
               '--no-default-browser-check', '--disable-extensions', '--mute-audio',
               '--hide-scrollbars', `--user-data-dir=${profile}`,
               `--window-size=${kWidth},${kHeight}`, 'about:blank'];
if (process.getuid && process.getuid() === 0) {
    flags.unshift('--no-sandbox');
}
const browser = spawn(chromium, flags, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
let browserLog = '';
browser.stderr.on('data', (data) => { browserLog += data; });

let status = 1;
let finished = false;
function Finish(code, why) {
    if (finished) {
        return;
    }
    finished = true;
    if (why) {
        console.error(`${programName}: ${why}`);
    }
    status = code;
    browser.kill('SIGKILL');
    server.close();
    try {
        rmSync(profile, { recursive: true, force: true });
    } catch (e) {
        // The profile is in the temporary folder anyway.
    }
    process.exit(status);
}
setTimeout(() => Finish(1, `did not finish within ${kTimeoutMs / 1000} s`), kTimeoutMs).unref();
browser.on('exit', (code) => {
    if (!finished) {
        Finish(1, `Chromium ended (${code}) before the tests did:\n${browserLog.slice(-2000)}`);
    }
});

// ---- The DevTools protocol over the pipe ----
const toBrowser = browser.stdio[3];
const fromBrowser = browser.stdio[4];
let nextId = 1;
const pending = new Map();
const handlers = new Map();
let received = '';
fromBrowser.on('data', (data) => {
    received += data.toString('utf8');
    let end;
    while ((end = received.indexOf('\0')) >= 0) {
        const message = JSON.parse(received.slice(0, end));
        received = received.slice(end + 1);
        if (message.id !== undefined && pending.has(message.id)) {
            const { resolve, reject } = pending.get(message.id);
            pending.delete(message.id);
            if (message.error) {
                reject(new Error(`${message.error.message} (${message.error.code})`));
            } else {
                resolve(message.result);
            }
        } else if (message.method && handlers.has(message.method)) {
            handlers.get(message.method)(message.params);
        }
    }
});
function Send(method, params = {}, sessionId = undefined) {
    const id = nextId++;
    const message = { id, method, params };
    if (sessionId) {
        message.sessionId = sessionId;
    }
    toBrowser.write(JSON.stringify(message) + '\0');
    return new Promise((resolve, reject) => pending.set(id, { resolve, reject }));
}

const { targetInfos } = await Send('Target.getTargets');
let target = targetInfos.find((info) => info.type === 'page');
const targetId = target ? target.targetId : (await Send('Target.createTarget', { url: 'about:blank' })).targetId;
const { sessionId } = await Send('Target.attachToTarget', { targetId, flatten: true });
const Page = (method, params) => Send(method, params, sessionId);

handlers.set('Runtime.consoleAPICalled', (params) => {
    const text = params.args.map((arg) => (arg.value !== undefined ? String(arg.value) : arg.description || '')).join(' ');
    (params.type === 'error' ? process.stderr : process.stdout).write(text + '\n');
});
handlers.set('Runtime.exceptionThrown', (params) => {
    const details = params.exceptionDetails;
    Finish(1, `the page threw: ${details.exception ? details.exception.description : details.text}`);
});

async function Metrics(width, height) {
    await Page('Emulation.setDeviceMetricsOverride',
               { width, height, deviceScaleFactor: ratio, mobile: false });
}

async function Handle(request) {
    switch (request.op) {
    case 'mouse':
        await Page('Input.dispatchMouseEvent', {
            type: request.type, x: request.x, y: request.y, button: request.button,
            buttons: request.buttons, clickCount: request.clickCount, modifiers: request.modifiers,
            pointerType: 'mouse',
        });
        return {};
    case 'key': {
        const event = {
            type: request.type, code: request.code, key: request.key,
            windowsVirtualKeyCode: request.windowsVirtualKeyCode,
            nativeVirtualKeyCode: request.windowsVirtualKeyCode, location: request.location,
            modifiers: request.modifiers,
        };
        if (request.type === 'keyDown' && request.text) {
            event.text = request.text;
            event.unmodifiedText = request.text;
        }
        await Page('Input.dispatchKeyEvent', event);
        return {};
    }
    case 'grab': {
        const shot = await Page('Page.captureScreenshot', {
            format: 'png', fromSurface: true,
            clip: { x: request.x, y: request.y, width: request.width, height: request.height, scale: 1 },
        });
        return { png: shot.data };
    }
    case 'resize':
        await Metrics(request.width, request.height);
        return {};
    case 'done':
        setTimeout(() => Finish(request.status), 0);
        return {};
    default:
        throw new Error(`unknown request ${request.op}`);
    }
}

handlers.set('Runtime.bindingCalled', (params) => {
    if (params.name !== 'quorvelDriverHost') {
        return;
    }
    const request = JSON.parse(params.payload);
    Handle(request).then(
        (answer) => Page('Runtime.evaluate', {
            expression: `QuorvelDriver.Answer(${request.id}, ${JSON.stringify(answer)})`,
        }),
        (error) => Finish(1, `the request ${params.payload} failed: ${error.message}`));
});

await Page('Runtime.enable');
await Page('Page.enable');
await Page('Runtime.addBinding', { name: 'quorvelDriverHost' });
await Metrics(kWidth, kHeight);
await Page('Page.navigate', { url });
