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

    // A screenshot of the page at clip (CSS pixels), in device pixels, kept as 0xFFRRGGBB words
    // for Grabbed to hand over.
    D.Grab = async function (x, y, width, height) {
        var answer = await D.Request({ op: 'grab', x: x, y: y, width: width, height: height });
        var bytes = Uint8Array.from(atob(answer.png), function (c) { return c.charCodeAt(0); });
        var bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }),
                                             { colorSpaceConversion: 'none',
                                               premultiplyAlpha: 'none' });
        var canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        var context = canvas.getContext('2d');
        context.drawImage(bitmap, 0, 0);
        var rgba = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
        var pixels = new Uint32Array(bitmap.width * bitmap.height);
        for (var i = 0; i < pixels.length; ++i) {
            pixels[i] = (0xFF000000 | rgba[4 * i] << 16 | rgba[4 * i + 1] << 8 | rgba[4 * i + 2]) >>> 0;
        }
        D.grabbed = { width: bitmap.width, height: bitmap.height, pixels: pixels };
    };

    // The last screenshot's size, and its pixels copied to the module's memory at out.
    D.GrabbedSize = function (which) {
        return which === 0 ? D.grabbed.width : D.grabbed.height;
    };
    D.Grabbed = function (out) {
        HEAPU32.set(D.grabbed.pixels, out >> 2);
        D.grabbed = null;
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
