// Starts the program: checks that this browser can run it, loads Quorvel.js (Emscripten's loader)
// with the Module it reads, and compiles Quorvel.wasm itself, so that whatever fails is named in
// one plain line in the page, never a blank page. Registers the service worker that keeps the site
// for offline use.
'use strict';

(function () {
  const status = document.getElementById('quorvel-status');
  let failed = false;

  function say(text, role) {
    status.textContent = text;
    status.setAttribute('role', role);
    status.hidden = false;
  }
  function fail(text) {
    if (failed) {
      return;
    }
    failed = true;
    say(text, 'alert');
  }
  function cannotStart(what) {
    fail('Quorvel could not start: ' + what + '.');
  }
  // An error's own words, without a trailing full stop, for the end of a sentence.
  function words(error) {
    const text = error && error.message ? error.name + ': ' + error.message : String(error);
    return text.replace(/[.\s]+$/, '');
  }

  // A page opened from the file system may not fetch its own files.
  if (location.protocol === 'file:') {
    fail('Quorvel does not run from a file: serve this folder over HTTP ' +
         '(python3 -m http.server in it) and open the address it prints.');
    return;
  }
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    fail('Quorvel needs WebAssembly, which this browser does not have or has switched off.');
    return;
  }

  if ('serviceWorker' in navigator) {
    navigator.serviceWorker.register('service-worker.js').catch(function (error) {
      // The program runs without it; only offline use is lost.
      console.warn('Quorvel: no offline copy: ' + words(error));
    });
  }

  say('Loading Quorvel\u2026', 'status');

  // Fetches Quorvel.wasm and compiles it with the imports Quorvel.js gives, naming what went
  // wrong: the file missing, something that is not WebAssembly in its place (a server's error
  // page, say), a damaged module, or a module of another build than the script's.
  async function instantiate(imports) {
    let response;
    try {
      response = await fetch('Quorvel.wasm', { credentials: 'same-origin' });
    } catch (error) {
      throw new Error('Quorvel.wasm could not be loaded (' + words(error) + ')');
    }
    if (!response.ok) {
      throw new Error('Quorvel.wasm could not be loaded (' +
                      (response.status + ' ' + response.statusText).trim() + ')');
    }
    const bytes = new Uint8Array(await response.arrayBuffer());
    const magic = [0x00, 0x61, 0x73, 0x6d];
    if (bytes.length < 8 || magic.some(function (byte, i) { return bytes[i] !== byte; })) {
      const type = response.headers.get('Content-Type');
      throw new Error('Quorvel.wasm is not a WebAssembly module' +
                      (type ? ' (the server sent ' + type + ')' : ''));
    }
    const version = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | bytes[7] << 24;
    if (version !== 1) {
      throw new Error('Quorvel.wasm is of WebAssembly version ' + version +
                      ', which this browser does not run');
    }
    try {
      return await WebAssembly.instantiate(bytes, imports);
    } catch (error) {
      if (error instanceof WebAssembly.LinkError) {
        throw new Error('Quorvel.wasm does not belong with this Quorvel.js (' + words(error) + ')');
      }
      throw new Error('Quorvel.wasm is damaged (' + words(error) + ')');
    }
  }

  window.Module = {
    instantiateWasm: function (imports, receive) {
      instantiate(imports).then(function (result) {
        receive(result.instance, result.module);
      }, function (error) {
        cannotStart(error.message);
      });
      return {}; // the exports come later, through receive
    },
    onRuntimeInitialized: function () {
      if (!failed) {
        status.hidden = true;
      }
    },
    onAbort: function (what) {
      fail('Quorvel stopped: ' + words(what) + '.');
    },
  };

  // A trap in the module (WebAssembly.RuntimeError) ends the program; say so rather than leave
  // a page that no longer answers. Errors of the script itself (a damaged Quorvel.js) too.
  window.addEventListener('error', function (event) {
    if (event.error instanceof WebAssembly.RuntimeError) {
      fail('Quorvel stopped: ' + words(event.error) + '.');
    } else if (event.filename && /\/Quorvel\.js$/.test(new URL(event.filename).pathname)) {
      cannotStart('Quorvel.js is damaged (' + words(event.error || event.message) + ')');
    }
  });

  const script = document.createElement('script');
  script.src = 'Quorvel.js';
  script.onerror = function () {
    // A script's load error carries no reason; ask the server for one: the file missing, or sent
    // as something that is not a script (which the browser refuses to run).
    fetch('Quorvel.js', { method: 'HEAD' }).then(function (response) {
      const type = response.headers.get('Content-Type');
      cannotStart(response.ok
        ? 'Quorvel.js could not be run' + (type ? ' (the server sent it as ' + type + ')' : '')
        : 'Quorvel.js could not be loaded (' + (response.status + ' ' + response.statusText).trim() + ')');
    }, function (error) {
      cannotStart('Quorvel.js could not be loaded (' + words(error) + ')');
    });
  };
  document.body.appendChild(script);
})();
