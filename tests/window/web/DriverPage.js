// The window tests' side in the page (--pre-js of the test program): requests to the runner
// (run-window-tests.mjs), which drives Chromium through its DevTools protocol: real mouse and key
// events, screenshots, the window's size. The program waits for each answer (Asyncify) while the
// page goes on handling what the request caused.
var QuorvelDriver = (function () {
    'use strict';
    var D = { next: 1, waiting: {} };

    // Sends a request to the runner; resolves with its answer.
    D.Request = function (request) {
        return new Promise(function (resolve) {
            var id = D.next++;
            D.waiting[id] = resolve;
            request.id = id;
            // Runtime.addBinding gives the page this function; the runner answers by Answer.
            window.quorvelDriverHost(JSON.stringify(request));
        });
    };

    D.Answer = function (id, answer) {
        var resolve = D.waiting[id];
        delete D.waiting[id];
        if (resolve) {
            resolve(answer);
        }
    };

    // A screenshot's PNG as 0xFFRRGGBB words, written to the module's memory at out (width *
    // height words), from the runner's capture of the page at clip (CSS pixels).
    D.Grab = async function (x, y, width, height, out) {
        var answer = await D.Request({ op: 'grab', x: x, y: y, width: width, height: height });
        var bytes = Uint8Array.from(atob(answer.png), function (c) { return c.charCodeAt(0); });
        var bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }),
                                             { colorSpaceConversion: 'none',
                                               premultiplyAlpha: 'none' });
        var canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        var context = canvas.getContext('2d', { colorSpace: 'srgb' });
        context.drawImage(bitmap, 0, 0);
        var rgba = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
        var w = Math.min(width, bitmap.width);
        var h = Math.min(height, bitmap.height);
        for (var row = 0; row < h; ++row) {
            for (var column = 0; column < w; ++column) {
                var at = (row * bitmap.width + column) * 4;
                HEAPU32[(out >> 2) + row * width + column] =
                    (0xFF000000 | rgba[at] << 16 | rgba[at + 1] << 8 | rgba[at + 2]) >>> 0;
            }
        }
    };

    // The first face the element's font names, in the module's memory (the caller frees it).
    D.FontFace = function (element) {
        var family = getComputedStyle(QuorvelWeb.elements[element]).fontFamily;
        var first = family.split(',')[0].trim().replace(/^["']|["']$/g, '');
        var size = lengthBytesUTF8(first) + 1;
        var copy = _malloc(size);
        stringToUTF8(first, copy, size);
        return copy;
    };

    return D;
})();
