// The web backend's page side, put in front of the module's own code (--pre-js). It keeps the
// controls' elements, turns the browser's events into records in one queue, in the order they
// came, and wakes the program's event loop when one arrives. No handler runs here: the program
// takes the records one at a time in its own loop (WebEventLoop.cpp), as a desktop program takes
// the window system's messages, so its code always runs on the one stack that Asyncify can set
// aside while the error box waits.
//
// What is decided here, at the moment of the event, is only what the browser needs to know then:
// which of its own default actions to keep (typing in the edit box, its caret and its selection)
// and which to cancel (focus moving on a press, the page scrolling, the context menu), and what
// lay under the pointer.

var QuorvelWeb = (function () {
    'use strict';

    // Kinds of records; WebEventLoop.cpp reads the same numbers.
    var kPointerDown = 1, kPointerUp = 2, kPointerMove = 3, kKeyDown = 4, kKeyUp = 5,
        kResize = 6, kWheel = 7, kTimer = 8, kListScroll = 9,
        kPointerCancel = 10;

    var Q = {
        elements: [null], // handle -> element; 0 is no element
        free: [],
        queue: [],
        pushed: 0, // records ever queued
        taken: 0, // records ever taken
        wake: null, // resolves the event loop's wait
        root: null,
        resizeQueued: false,
        box: null,
        boxOpen: false,
        outOfMemoryBox: null,
        scriptPath: '',
        timers: {},
    };

    // The address of the script itself, which names the program (its title).
    try {
        if (typeof document !== 'undefined' && document.currentScript && document.currentScript.src) {
            Q.scriptPath = decodeURIComponent(new URL(document.currentScript.src).pathname);
        } else if (typeof __filename !== 'undefined') {
            Q.scriptPath = __filename;
        }
    } catch (e) {
        Q.scriptPath = '';
    }

    Q.Push = function (record) {
        record.seq = Q.pushed++;
        Q.queue.push(record);
        Q.Wake();
    };

    Q.Wake = function () {
        if (Q.wake) {
            var wake = Q.wake;
            Q.wake = null;
            wake();
        }
    };

    // Waits for a record (how 0), or lets the browser run its own tasks once (1), or until it
    // has shown a frame (2: what a resize or a paint gives rise to has then happened).
    Q.Wait = function (how) {
        return new Promise(function (resolve) {
            if (how === 2) {
                var done = false;
                var Once = function () {
                    if (!done) {
                        done = true;
                        setTimeout(resolve, 0);
                    }
                };
                requestAnimationFrame(Once);
                setTimeout(Once, 100);
                return;
            }
            if (how === 1 || Q.queue.length > 0) {
                var channel = new MessageChannel();
                channel.port1.onmessage = function () { resolve(); };
                channel.port2.postMessage(0);
                return;
            }
            Q.wake = resolve;
        });
    };

    Q.Add = function (element) {
        var handle = Q.free.length > 0 ? Q.free.pop() : Q.elements.length;
        Q.elements[handle] = element;
        element.__quorvel = handle;
        return handle;
    };

    Q.Remove = function (handle) {
        var element = Q.elements[handle];
        if (element) {
            if (element.parentNode) {
                element.parentNode.removeChild(element);
            }
            element.__quorvel = 0;
            Q.elements[handle] = null;
            Q.free.push(handle);
        }
    };

    // The control whose element holds node, or 0.
    Q.HandleOf = function (node) {
        for (; node; node = node.parentNode) {
            if (node.__quorvel) {
                return node.__quorvel;
            }
        }
        return 0;
    };

    Q.FocusedHandle = function () {
        return typeof document !== 'undefined' ? Q.HandleOf(document.activeElement) : 0;
    };

    function Shift(event) {
        return (event.shiftKey ? 1 : 0) | (event.altKey ? 2 : 0) | (event.ctrlKey ? 4 : 0);
    }

    // Positions are the form's CSS pixels, fractional as the browser gives them; the program
    // finds the device pixel under the pointer from them (WebImage.cpp).
    function FormPlace(event) {
        var form = Q.root.firstElementChild;
        var box = (form || Q.root).getBoundingClientRect();
        return { x: event.clientX - box.left, y: event.clientY - box.top };
    }

    // What lies under the pointer: the element at the CSS pixel the pointer is in (the browser
    // rounds a fractional place here, which would take a pointer in the last pixel of the page
    // out of it).
    function Under(event) {
        var node = document.elementFromPoint(Math.floor(event.clientX), Math.floor(event.clientY));
        return node && Q.root.contains(node) ? Q.HandleOf(node) : 0;
    }

    function IsEdit(node) {
        return node && node.tagName === 'INPUT';
    }

    // Which mouse button changed, in the layer's order (left 0, right 1, middle 2); -1 for none.
    function ButtonOf(button) {
        return button === 0 ? 0 : button === 2 ? 1 : button === 1 ? 2 : -1;
    }

    // The held buttons in the layer's order: bit 0 left, 1 right, 2 middle.
    function ButtonsOf(buttons) {
        return (buttons & 1) | (buttons & 2) | (buttons & 4);
    }

    function PushPointer(kind, event, button) {
        var place = FormPlace(event);
        Q.Push({
            kind: kind,
            target: Under(event),
            button: button,
            buttons: ButtonsOf(event.buttons),
            shift: Shift(event),
            x: place.x,
            y: place.y,
            ratio: window.devicePixelRatio || 1,
            pointer: event.pointerType === 'touch' ? 1 : event.pointerType === 'pen' ? 2 : 0,
        });
    }

    // Keys the program handles itself, by their code; the rest are the browser's.
    var kKeys = {
        ArrowLeft: 1, ArrowRight: 2, ArrowUp: 3, ArrowDown: 4, PageUp: 5, PageDown: 6, Home: 7,
        End: 8, Tab: 9, Space: 10, Enter: 11, NumpadEnter: 12,
    };
    // Keypad keys with Num Lock off, by what they do.
    var kKeypad = {
        ArrowLeft: 1, ArrowRight: 2, ArrowUp: 3, ArrowDown: 4, PageUp: 5, PageDown: 6, Home: 7,
        End: 8,
    };

    function KeyOf(event) {
        if (kKeys.hasOwnProperty(event.code)) {
            return kKeys[event.code];
        }
        if (event.code && event.code.indexOf('Numpad') === 0 && kKeypad.hasOwnProperty(event.key)) {
            return kKeypad[event.key];
        }
        return 0;
    }

    function OnKey(kind, event) {
        var key = KeyOf(event);
        if (key === 0) {
            return;
        }
        // The edit box keeps its own caret keys, Space and Return; Tab is always the program's.
        if (IsEdit(document.activeElement) && key !== 9) {
            return;
        }
        event.preventDefault();
        Q.Push({ kind: kind, target: 0, key: key, repeat: event.repeat ? 1 : 0, shift: Shift(event) });
    }

    Q.Listen = function (root) {
        Q.root = root;
        root.addEventListener('pointerdown', function (event) {
            var button = ButtonOf(event.button);
            if (button >= 0) {
                Q.held = true;
                PushPointer(kPointerDown, event, button);
            }
        });
        // Releases outside the form and the window still end a press there.
        window.addEventListener('pointerup', function (event) {
            var button = ButtonOf(event.button);
            if (button >= 0) {
                PushPointer(kPointerUp, event, button);
            }
            if (event.buttons === 0) {
                Q.held = false;
            }
        });
        // A mouse's buttons after the first go down and up with a move (chorded buttons); and
        // while a press that began in the form is held, the moves go to what holds the mouse.
        window.addEventListener('pointermove', function (event) {
            var button = ButtonOf(event.button);
            if (button >= 0) {
                var bit = button === 0 ? 1 : button === 1 ? 2 : 4;
                PushPointer(event.buttons & bit ? kPointerDown : kPointerUp, event, button);
            } else if (event.buttons !== 0 && Q.held) {
                PushPointer(kPointerMove, event, -1);
            }
        });
        // The browser took the pointer over (a touch became its own gesture): a press ends with
        // no release.
        window.addEventListener('pointercancel', function (event) {
            Q.held = false;
            PushPointer(kPointerCancel, event, 0);
        });
        // A press moves the focus only where the program says so; only the edit box keeps the
        // browser's press, for its caret and its selection.
        root.addEventListener('mousedown', function (event) {
            if (!IsEdit(event.target)) {
                event.preventDefault();
            }
        });
        root.addEventListener('contextmenu', function (event) { event.preventDefault(); });
        root.addEventListener('dragstart', function (event) { event.preventDefault(); });
        // Keys come to the focused element, or to the page's body when nothing has the focus;
        // the box's own keys stay the box's.
        document.addEventListener('keydown', function (event) {
            if (!Q.box || !Q.box.contains(event.target)) {
                OnKey(kKeyDown, event);
            }
        });
        document.addEventListener('keyup', function (event) {
            if (!Q.box || !Q.box.contains(event.target)) {
                OnKey(kKeyUp, event);
            }
        });
        window.addEventListener('resize', Q.QueueResize);
        if (typeof ResizeObserver !== 'undefined') {
            new ResizeObserver(Q.QueueResize).observe(root);
        }
    };

    Q.QueueResize = function () {
        if (!Q.resizeQueued) {
            Q.resizeQueued = true;
            Q.Push({ kind: kResize });
        }
    };

    Q.ListenWheel = function (element) {
        element.addEventListener('wheel', function (event) {
            event.preventDefault();
            // In notches of the wheel: 100 pixels, 3 lines or one page each.
            var scale = event.deltaMode === 1 ? 1 / 3 : event.deltaMode === 2 ? 1 : 1 / 100;
            var delta = Math.abs(event.deltaY) >= Math.abs(event.deltaX) ? event.deltaY : event.deltaX;
            Q.Push({ kind: kWheel, target: element.__quorvel, delta: delta * scale,
                     page: event.deltaMode === 2 ? 1 : 0 });
        }, { passive: false });
    };

    Q.ListenScroll = function (element) {
        element.addEventListener('scroll', function () {
            if (!element.__scrollQueued) {
                element.__scrollQueued = true;
                Q.Push({ kind: kListScroll, target: element.__quorvel });
            }
        }, { passive: true });
    };

    Q.StartTimer = function (id, ms) {
        Q.timers[id] = setTimeout(function () {
            delete Q.timers[id];
            Q.Push({ kind: kTimer, target: id });
        }, ms);
    };

    Q.StopTimer = function (id) {
        if (Q.timers.hasOwnProperty(id)) {
            clearTimeout(Q.timers[id]);
            delete Q.timers[id];
        }
    };

    // ---- The block the stack waits in ----

    Q.KeepWaitReserve = function () {
        if (typeof Asyncify === 'undefined') {
            return;
        }
        if (!Q.waitAllocator) {
            Q.waitAllocator = true;
            var allocate = Asyncify.allocateData;
            Asyncify.allocateData = function () {
                var size = 12 + Asyncify.StackSize;
                var block = _malloc(size);
                if (!block) {
                    block = Q.waitReserve;
                    Q.waitReserve = 0;
                }
                if (!block) {
                    return allocate();
                }
                Asyncify.setDataHeader(block, block + 12, Asyncify.StackSize);
                Asyncify.setDataRewindFunc(block);
                return block;
            };
        }
        if (!Q.waitReserve) {
            Q.waitReserve = _malloc(12 + Asyncify.StackSize);
        }
    };

    // ---- The error box ----

    var kStopIcon =
        '<svg class="stop-icon" width="32" height="32" viewBox="0 0 32 32" aria-hidden="true">' +
        '<circle cx="16" cy="16" r="14.5" fill="#ff0000" stroke="#800000"/>' +
        '<path d="M10.5 10.5 21.5 21.5M21.5 10.5 10.5 21.5" stroke="#ffffff" stroke-width="3.5"/>' +
        '</svg>';

    // A modal dialog over the page: caption, stop icon, text, OK. Made whole before it is needed
    // for the box about memory running out, since the program's memory is what has run out then.
    Q.MakeBox = function () {
        var box = document.createElement('dialog');
        box.className = 'error-box';
        box.setAttribute('role', 'alertdialog');
        box.setAttribute('aria-labelledby', 'quorvel-error-caption');
        box.setAttribute('aria-describedby', 'quorvel-error-text');
        box.innerHTML =
            '<div class="caption" id="quorvel-error-caption"></div>' +
            '<div class="body">' + kStopIcon + '<p class="text" id="quorvel-error-text"></p></div>' +
            '<div class="buttons"><button type="button" class="ok">OK</button></div>';
        var ok = box.querySelector('button');
        ok.addEventListener('click', function () { box.close(); });
        box.addEventListener('close', function () {
            Q.boxOpen = false;
            Q.Wake();
        });
        // The box's keys are its own; the form's listeners never see them.
        box.addEventListener('keydown', function (event) {
            if (event.code === 'NumpadEnter' || event.code === 'Enter') {
                event.preventDefault();
                if (!event.repeat) {
                    box.close();
                }
            }
        });
        return box;
    };

    Q.ShowBox = function (caption, text) {
        if (!Q.box) {
            Q.box = Q.MakeBox();
        }
        var box = Q.box;
        box.querySelector('.caption').textContent = caption;
        box.querySelector('.text').textContent = text;
        if (!box.parentNode) {
            document.body.appendChild(box);
        }
        Q.boxFocus = document.activeElement;
        Q.boxOpen = true;
        box.showModal();
        box.querySelector('button').focus();
    };

    Q.BoxClosed = function () {
        var back = Q.boxFocus;
        Q.boxFocus = null;
        if (back && back.isConnected && back !== document.body) {
            back.focus({ preventScroll: true });
        }
    };

    // Keys the program took from its queue while the box was open: they were typed at it.
    Q.KeyToBox = function (kind, key) {
        if (!Q.boxOpen) {
            return;
        }
        if ((kind === kKeyDown && (key === 11 || key === 12)) || (kind === kKeyUp && key === 10)) {
            Q.box.close();
        }
    };

    // ---- The controls' parts ----

    Q.InstallStyle = function () {
    if (document.getElementById('quorvel-style')) {
        return;
    }
    var style = document.createElement('style');
    style.id = 'quorvel-style';
    style.textContent = [
        '#quorvel { position: fixed; left: 0; top: 0; right: 0; bottom: 0; overflow: hidden; }',
        '.quorvel-form { left: 0; top: 0; overflow: hidden; user-select: none; touch-action: none;',
        '  -webkit-user-select: none; cursor: default; line-height: normal; }',
        '.quorvel-form * { box-sizing: border-box; }',
        '.quorvel-form, .quorvel-panel { background-color: #c0c0c0; }',
        '.quorvel-edit, .quorvel-list { background-color: #ffffff; }',
        '.quorvel-panel > .caption { position: absolute; left: 0; top: 0; right: 0; bottom: 0;',
        '  display: flex; align-items: center; justify-content: center; white-space: pre;',
        '  overflow: hidden; pointer-events: none; }',
        '.quorvel-button { font: inherit; color: inherit; background: #c0c0c0; border: 0;',
        '  padding: 0; margin: 0; white-space: pre; border-radius: 0;',
        '  box-shadow: inset -1px -1px #000, inset 1px 1px #fff, inset -2px -2px #808080,',
        '  inset 2px 2px #dfdfdf; }',
        '.quorvel-button.down { box-shadow: inset 1px 1px #000, inset -1px -1px #fff,',
        '  inset 2px 2px #808080, inset -2px -2px #dfdfdf; padding: 2px 0 0 2px; }',
        '.quorvel-button:focus { outline: 1px dotted #000; outline-offset: -5px; }',
        '.quorvel-edit { font: inherit; color: inherit; border: 0; margin: 0; padding: 2px 3px;',
        '  border-radius: 0; outline: none; user-select: text; -webkit-user-select: text;',
        '  box-shadow: inset 1px 1px #808080, inset -1px -1px #fff, inset 2px 2px #000,',
        '  inset -2px -2px #dfdfdf; }',
        '.quorvel-list { overflow-x: hidden; overflow-y: auto; border: 2px solid;',
        '  border-color: #808080 #fff #fff #808080; outline: none; }',
        '.quorvel-list > .rows { position: relative; width: 100%; overflow: hidden; }',
        '.quorvel-list .row { position: absolute; left: 0; right: 0; padding-left: 2px;',
        '  white-space: pre; overflow: hidden; }',
        '.quorvel-list .row[aria-selected="true"] { background: #000080; color: #fff; }',
        '.quorvel-list:focus .row.current { outline: 1px dotted #000; outline-offset: -1px; }',
        '.quorvel-image { image-rendering: pixelated; }',
        'dialog.error-box { padding: 0; border: 1px solid #000; background: #c0c0c0; color: #000;',
        '  font: 11px "MS Sans Serif", sans-serif; min-width: 180px; max-width: 90vw;',
        '  box-shadow: inset -1px -1px #808080, inset 1px 1px #fff; }',
        'dialog.error-box::backdrop { background: transparent; }',
        'dialog.error-box .caption { background: #000080; color: #fff; font-weight: bold;',
        '  padding: 3px 5px; }',
        'dialog.error-box .body { display: flex; align-items: center; padding: 14px 16px 10px; }',
        'dialog.error-box .stop-icon { flex: none; margin-right: 14px; }',
        'dialog.error-box .text { margin: 0; white-space: pre-wrap; }',
        'dialog.error-box .buttons { text-align: center; padding: 2px 0 12px; }',
        'dialog.error-box button { font: inherit; width: 75px; height: 23px; background: #c0c0c0;',
        '  border: 0; border-radius: 0; box-shadow: inset -1px -1px #000, inset 1px 1px #fff,',
        '  inset -2px -2px #808080, inset 2px 2px #dfdfdf; }',
        'dialog.error-box button:focus { outline: 1px dotted #000; outline-offset: -5px; }',
    ].join('\n');
    document.head.appendChild(style);
    };

    Q.PanelParts = function (element) {
    var panel = QuorvelWeb.elements[element];
    var caption = document.createElement('span');
    caption.className = 'caption';
    caption.setAttribute('aria-hidden', 'true');
    panel.appendChild(caption);
    panel.__text = caption;
    };

    Q.PanelBevel = function (element, outer, inner) {
    // 0 none, 1 lowered, 2 raised: a 1-pixel line each, outside then inside.
    var shadows = [];
    function Cut(cut, at) {
        if (cut === 0) {
            return;
        }
        var light = '#ffffff';
        var dark = '#808080';
        var topLeft = cut === 2 ? light : dark;
        var bottomRight = cut === 2 ? dark : light;
        shadows.push('inset ' + at + 'px ' + at + 'px 0 0 ' + topLeft);
        shadows.push('inset -' + at + 'px -' + at + 'px 0 0 ' + bottomRight);
    }
    Cut(outer, 1);
    Cut(inner, outer === 0 ? 1 : 2);
    // The inner line sits inside the outer one: the later shadows paint under the earlier.
    QuorvelWeb.elements[element].style.boxShadow = shadows.join(', ');
    };

    Q.ListParts = function (element) {
    var list = QuorvelWeb.elements[element];
    var rows = document.createElement('div');
    rows.className = 'rows';
    rows.setAttribute('role', 'presentation');
    list.appendChild(rows);
    list.__rows = rows;
    list.__pool = [];
    QuorvelWeb.ListenScroll(list);
    };

    Q.ListRows = function (element, shown) {
    var list = QuorvelWeb.elements[element];
    var pool = list.__pool;
    while (pool.length < shown) {
        var row = document.createElement('div');
        row.className = 'row';
        row.setAttribute('role', 'option');
        list.__rows.appendChild(row);
        pool.push(row);
    }
    for (var i = 0; i < pool.length; ++i) {
        pool[i].style.display = i < shown ? '' : 'none';
    }
    };

    Q.ListRow = function (element, slot, index, count, height, text, length, selected) {
    var row = QuorvelWeb.elements[element].__pool[slot];
    row.style.top = (index * height) + 'px';
    row.style.height = height + 'px';
    row.style.lineHeight = height + 'px';
    row.textContent = UTF8ToString(text, length);
    row.setAttribute('aria-posinset', index + 1);
    row.setAttribute('aria-setsize', count);
    row.setAttribute('aria-selected', selected ? 'true' : 'false');
    row.classList.toggle('current', selected !== 0);
    row.id = 'quorvel-' + element + '-row-' + slot;
    };

    Q.BarParts = function (element) {
    var bar = QuorvelWeb.elements[element];
    ['arrow first', 'arrow last', 'thumb'].forEach(function (name) {
        var part = document.createElement('div');
        part.className = name;
        part.setAttribute('aria-hidden', 'true');
        part.style.position = 'absolute';
        part.style.boxSizing = 'border-box';
        bar.appendChild(part);
    });
    bar.style.background = 'repeating-conic-gradient(#c0c0c0 0 25%, #ffffff 0 50%) 0 0 / 2px 2px';
    QuorvelWeb.ListenWheel(bar);
    };

    Q.BarLayout = function (element, vertical, length, thickness, arrow, thumbStart, thumbLength, pressed) {
    var bar = QuorvelWeb.elements[element];
    var parts = bar.children;
    var raised = 'inset -1px -1px #000, inset 1px 1px #dfdfdf, inset -2px -2px #808080, ' +
                 'inset 2px 2px #fff';
    var flat = 'inset 0 0 0 1px #808080';
    function Place(part, start, size) {
        part.style.left = (vertical ? 0 : start) + 'px';
        part.style.top = (vertical ? start : 0) + 'px';
        part.style.width = (vertical ? thickness : size) + 'px';
        part.style.height = (vertical ? size : thickness) + 'px';
        part.style.display = size > 0 ? '' : 'none';
        part.style.background = '#c0c0c0';
    }
    Place(parts[0], 0, arrow);
    Place(parts[1], length - arrow, arrow);
    Place(parts[2], thumbStart, thumbLength);
    parts[0].style.boxShadow = pressed === 1 ? flat : raised;
    parts[1].style.boxShadow = pressed === 2 ? flat : raised;
    parts[2].style.boxShadow = raised;
    // The arrows' glyphs: small triangles.
    var glyphs = vertical ? ['\u25B4', '\u25BE'] : ['\u25C2', '\u25B8'];
    [0, 1].forEach(function (i) {
        var part = parts[i];
        part.textContent = glyphs[i];
        part.style.display = arrow > 0 ? 'flex' : 'none';
        part.style.alignItems = 'center';
        part.style.justifyContent = 'center';
        part.style.fontFamily = 'sans-serif';
        part.style.fontSize = '11px';
        part.style.lineHeight = '1';
        part.style.color = '#000';
        var shift = pressed === i + 1 ? 1 : 0;
        part.style.paddingLeft = part.style.paddingTop = shift + 'px';
    });
    };

    Q.BarFocusMark = function (element, focused) {
    var thumb = QuorvelWeb.elements[element].children[2];
    thumb.style.outline = focused ? '1px dotted #000' : '';
    thumb.style.outlineOffset = '-4px';
    };

    Q.BarListenFocus = function (element) {
    var bar = QuorvelWeb.elements[element];
    function Mark() {
        bar.children[2].style.outline = document.activeElement === bar ? '1px dotted #000' : '';
    }
    bar.addEventListener('focus', Mark);
    bar.addEventListener('blur', Mark);
    };

    return Q;
})();
