// The event loop on the web: the page's events, posted tasks and timers, handled one at a time on
// the program's own stack, and the modal error box the loop waits in.
//
// The page's listeners only queue records (WebPage.js); this loop takes them in the order they
// came, with the posted tasks and timers among them (see below), and routes them as a
// window system would: presses and releases by the mouse's holder and the place under the
// pointer, keys to the focused control. While nothing waits, the loop waits for the next record
// (Asyncify sets its stack aside and the browser runs); while records keep coming it still lets
// the browser run and paint between batches. The error box waits in the same loop, so what a
// handler does after ShowMessageBox happens after OK, and the program's code never runs on a
// second stack.
//
// Frames: an image whose picture changed paints before the loop waits; and the layer hears of
// each input before it is handled (report::InputComing), when it paints the images whose last
// frame is a display refresh old, so that input coming faster than it is handled still shows each
// step drawn. The browser shows a canvas once the loop lets it run, which the loop then does
// before it handles the input.
//
// Posted tasks: the layer's (backend::Post) run before the next record is taken, as a desktop
// program's posted events run before the window system's next message is read: an error box a
// handler's failure opens is open before a key typed right after the click that failed is taken,
// and the key goes to the box. The backend's own coalescing (a scroll bar's key repeats and drags,
// a list's new rows) runs after every record already queued (PostAfterInput).
#include "Application.h"
#include "BasicControls.h"
#include "Form.h"
#include "Reports.h"
#include "Web_p.h"

#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <new>
#include <utility>
#include <vector>

namespace ui::web {

namespace report = backend::report;

namespace {

// clang-format off
EM_ASYNC_JS(void, JsWait, (int yieldOnly), { await QuorvelWeb.Wait(yieldOnly); });
EM_JS(double, JsPushed, (), { return QuorvelWeb.pushed; });
EM_JS(double, JsTaken, (), { return QuorvelWeb.taken; });
EM_JS(int, JsWaiting, (), { return QuorvelWeb.queue.length; });
EM_JS(int, JsNextKind, (), { return QuorvelWeb.queue.length > 0 ? QuorvelWeb.queue[0].kind : 0; });
EM_JS(int, JsTake, (Event* out), {
    var record = QuorvelWeb.queue.shift();
    if (!record) {
        return 0;
    }
    QuorvelWeb.taken++;
    if (record.kind === 6) {
        QuorvelWeb.resizeQueued = false;
    }
    if (record.kind === 9) {
        var list = QuorvelWeb.elements[record.target];
        if (list) {
            list.__scrollQueued = false;
        }
    }
    // The layout of Event (Web_p.h): eight 32-bit fields, then five doubles from byte 32, then
    // one 32-bit field at byte 72.
    var i = out >> 2;
    HEAP32[i] = record.kind;
    HEAP32[i + 1] = record.target || 0;
    HEAP32[i + 2] = record.button === undefined ? -1 : record.button;
    HEAP32[i + 3] = record.buttons || 0;
    HEAP32[i + 4] = record.shift || 0;
    HEAP32[i + 5] = record.key || 0;
    HEAP8[out + 24] = record.repeat ? 1 : 0;
    HEAP32[i + 7] = record.pointer || 0;
    var d = out >> 3;
    HEAPF64[d + 4] = record.x || 0;
    HEAPF64[d + 5] = record.y || 0;
    HEAPF64[d + 6] = record.ratio || 1;
    HEAPF64[d + 7] = record.delta || 0;
    HEAP8[out + 64] = record.page ? 1 : 0;
    return 1;
});
EM_JS(void, JsPush, (const Event* record), {
    var i = record >> 2;
    var d = record >> 3;
    QuorvelWeb.Push({
        kind: HEAP32[i], target: HEAP32[i + 1], button: HEAP32[i + 2], buttons: HEAP32[i + 3],
        shift: HEAP32[i + 4], key: HEAP32[i + 5], repeat: HEAP8[record + 24],
        pointer: HEAP32[i + 7], x: HEAPF64[d + 4], y: HEAPF64[d + 5], ratio: HEAPF64[d + 6],
        delta: HEAPF64[d + 7], page: HEAP8[record + 64]
    });
});
EM_JS(void, JsStartTimer, (int id, int ms), { QuorvelWeb.StartTimer(id, ms); });
EM_JS(void, JsStopTimer, (int id), { QuorvelWeb.StopTimer(id); });
EM_JS(void, JsShowBox, (const char* caption, const char* text), {
    QuorvelWeb.ShowBox(UTF8ToString(caption), UTF8ToString(text));
});
EM_JS(int, JsBoxOpen, (), { return QuorvelWeb.boxOpen ? 1 : 0; });
EM_JS(void, JsBoxClosed, (), { QuorvelWeb.BoxClosed(); });
EM_JS(void, JsKeyToBox, (int kind, int key), { QuorvelWeb.KeyToBox(kind, key); });
EM_JS(void, JsPrepareBox, (const char* caption, const char* text), {
    if (!QuorvelWeb.box) {
        QuorvelWeb.box = QuorvelWeb.MakeBox();
    }
    QuorvelWeb.outOfMemory = {caption: UTF8ToString(caption), text: UTF8ToString(text)};
});
// The block Asyncify keeps the stack in while the loop waits comes from the program's memory at
// each wait. When memory has run out (the error box saying so waits too), a block set aside while
// there was room takes its place; it is set aside again once memory allows.
EM_JS(void, JsKeepWaitReserve, (), { QuorvelWeb.KeepWaitReserve(); });
EM_JS(char*, JsScriptPath, (), {
    var text = QuorvelWeb.scriptPath || 'Quorvel.js';
    var size = lengthBytesUTF8(text) + 1;
    var copy = _malloc(size);
    if (copy) {
        stringToUTF8(text, copy, size);
    }
    return copy;
});
// clang-format on

static_assert(offsetof(Event, x) == 32 && offsetof(Event, delta) == 56 &&
                  offsetof(Event, page) == 64 && offsetof(Event, repeat) == 24 &&
                  offsetof(Event, pointer) == 28,
              "WebEventLoop's reading of the records follows this layout");

struct Task {
    std::function<void()> run;
    double mark; // the records queued before it was posted
};

struct Loop {
    // The layer's posted tasks, run before the next record; the backend's, after those queued.
    std::deque<std::function<void()>> soon;
    std::deque<Task> tasks;
    std::map<int, std::function<void()>> timers;
    int nextTimer = 1;
    bool quit = false;
    WebPeer* holder = nullptr;
    int heldButton = -1;
    // Images whose picture changed since they last painted.
    std::vector<std::pair<const void*, std::function<bool()>>> images;
    // A frame was painted ahead of input: the browser shows it before the input is handled.
    bool yieldNow = false;
    bool paintedAhead = false;
};

Loop& TheLoop() {
    static Loop loop;
    return loop;
}

int modalDepth = 0;

bool IsInput(EventKind kind) {
    return kind == EventKind::PointerDown || kind == EventKind::PointerUp ||
           kind == EventKind::PointerMove || kind == EventKind::PointerCancel ||
           kind == EventKind::KeyDown || kind == EventKind::KeyUp || kind == EventKind::Wheel;
}

// Paints every image whose picture changed.
void PaintImages() {
    Loop& loop = TheLoop();
    // A copy: painting takes an image off the list.
    const auto waiting = loop.images;
    for (const auto& [owner, paint] : waiting) {
        paint();
    }
}

WebPeer* PeerUnder(const Event& event) {
    return WebPeer::OfElement(event.target);
}

bool Over(const WebPeer& peer, const Event& event) {
    return PeerUnder(event) == &peer;
}

void HandlePointer(const Event& event) {
    Loop& loop = TheLoop();
    switch (event.kind) {
    case EventKind::PointerDown: {
        if (loop.holder != nullptr) {
            // Another button while one is held: it goes where the mouse is held.
            return;
        }
        WebPeer* under = PeerUnder(event);
        if (under == nullptr) {
            return;
        }
        if (under->HoldsButton(event.button)) {
            loop.holder = under;
            loop.heldButton = event.button;
        }
        if (event.button == mbLeft && under->TakesFocusOnPress() && !under->HasFocus()) {
            under->SetFocus();
        }
        under->PointerDown(event);
        return;
    }
    case EventKind::PointerUp: {
        if (loop.holder != nullptr) {
            if (event.button != loop.heldButton) {
                return;
            }
            WebPeer* holder = loop.holder;
            loop.holder = nullptr;
            loop.heldButton = -1;
            holder->PointerUp(event, Over(*holder, event));
            return;
        }
        // Not held: the release is for what lies under the pointer.
        if (WebPeer* under = PeerUnder(event)) {
            under->PointerUp(event, true);
        }
        return;
    }
    case EventKind::PointerMove:
        if (loop.holder != nullptr) {
            loop.holder->PointerMove(event);
        }
        return;
    case EventKind::PointerCancel:
        if (WebPeer* holder = std::exchange(loop.holder, nullptr)) {
            loop.heldButton = -1;
            holder->PointerCancel();
        }
        return;
    default:
        return;
    }
}

void HandleKey(const Event& event) {
    if (event.key == KeyCode::Tab) {
        if (event.kind == EventKind::KeyDown) {
            MoveFocus((event.shift & ssShift) == 0);
        }
        return;
    }
    WebPeer* focused = WebPeer::OfElement(dom::Focused());
    if (focused == nullptr) {
        return;
    }
    if (event.kind == EventKind::KeyDown) {
        focused->KeyDown(event);
    } else {
        focused->KeyUp(event);
    }
}

void Handle(const Event& event) {
    if (modalDepth > 0 && IsInput(event.kind)) {
        // The form is blocked under the box: keys typed at it meanwhile are the box's, the
        // pointer's input is nobody's.
        if (event.kind == EventKind::KeyDown || event.kind == EventKind::KeyUp) {
            JsKeyToBox(static_cast<int>(event.kind), static_cast<int>(event.key));
        }
        return;
    }
    switch (event.kind) {
    case EventKind::PointerDown:
    case EventKind::PointerUp:
    case EventKind::PointerMove:
    case EventKind::PointerCancel:
        HandlePointer(event);
        break;
    case EventKind::KeyDown:
    case EventKind::KeyUp:
        HandleKey(event);
        break;
    case EventKind::Wheel:
        if (WebPeer* peer = PeerUnder(event)) {
            peer->Wheel(event);
        }
        break;
    case EventKind::Resize:
        // The form follows the page's size; every element may sit on other device pixels now.
        ForEachPeer([](WebPeer& peer) { peer.PageResized(); });
        break;
    case EventKind::Timer: {
        Loop& loop = TheLoop();
        const auto found = loop.timers.find(event.target);
        if (found != loop.timers.end()) {
            const std::function<void()> task = std::move(found->second);
            loop.timers.erase(found);
            task();
        }
        break;
    }
    case EventKind::ListScroll:
        if (WebPeer* peer = WebPeer::OfElement(event.target)) {
            peer->Scrolled();
        }
        break;
    default:
        break;
    }
}

// Runs one thing due: a task the layer posted, the oldest of the backend's if no record queued
// before it waits, else the oldest record. False when nothing waits.
bool RunOne() {
    Loop& loop = TheLoop();
    if (!loop.soon.empty()) {
        const std::function<void()> task = std::move(loop.soon.front());
        loop.soon.pop_front();
        report::Guarded(task);
        return true;
    }
    const double taken = JsTaken();
    if (!loop.tasks.empty() && loop.tasks.front().mark <= taken) {
        Task task = std::move(loop.tasks.front());
        loop.tasks.pop_front();
        report::Guarded(task.run);
        return true;
    }
    const int next = JsNextKind();
    if (next == 0) {
        return false;
    }
    if (IsInput(static_cast<EventKind>(next)) && modalDepth == 0) {
        // The images due to paint do so first, and the browser shows them before the input.
        loop.paintedAhead = false;
        report::InputComing();
        if (loop.paintedAhead) {
            loop.yieldNow = true;
            return true;
        }
    }
    Event event;
    if (JsTake(&event) == 0) {
        return false;
    }
    report::Guarded([&] { Handle(event); });
    return true;
}

// One turn: what is due now, for a frame's time at most, then the images; false once nothing
// waits.
bool Turn() {
    const auto start = std::chrono::steady_clock::now();
    bool ran = false;
    Loop& loop = TheLoop();
    loop.yieldNow = false;
    while (RunOne()) {
        ran = true;
        if (loop.yieldNow ||
            std::chrono::steady_clock::now() - start > std::chrono::milliseconds(12)) {
            break;
        }
    }
    if (!ran || JsWaiting() == 0) {
        PaintImages();
    }
    return ran;
}

} // namespace

void RunUntil(const std::function<bool()>& done) {
    while (!done()) {
        JsKeepWaitReserve();
        const bool more = Turn();
        if (done()) {
            break;
        }
        // Nothing left: wait for the next record. Else let the browser run, and paint, once.
        JsWait(more ? 1 : 0);
    }
}

void ProcessEvents() {
    // The browser shows a frame and delivers what it has, then everything that came is handled.
    JsWait(2);
    for (int i = 0; i < 1000 && Turn(); ++i) {
    }
}

int StartTimer(int milliseconds, std::function<void()> task) {
    Loop& loop = TheLoop();
    const int id = loop.nextTimer++;
    loop.timers.emplace(id, std::move(task));
    JsStartTimer(id, milliseconds);
    return id;
}

void StopTimer(int id) {
    TheLoop().timers.erase(id);
    JsStopTimer(id);
}

WebPeer* MouseHolder() {
    return TheLoop().holder;
}

void ReleaseMouse() {
    TheLoop().holder = nullptr;
    TheLoop().heldButton = -1;
}

bool InputWaiting() {
    return JsWaiting() > 0;
}

void QueueRecord(const Event& event) {
    JsPush(&event);
}

void ImageWaiting(std::function<bool()> paintIfDue, const void* owner) {
    auto& images = TheLoop().images;
    for (const auto& image : images) {
        if (image.first == owner) {
            return;
        }
    }
    images.emplace_back(owner, std::move(paintIfDue));
}

void PaintedAhead() {
    TheLoop().paintedAhead = true;
}

void PostAfterInput(std::function<void()> task) {
    TheLoop().tasks.push_back(Task{std::move(task), JsPushed()});
}

void ImageGone(const void* owner) {
    std::erase_if(TheLoop().images, [owner](const auto& image) { return image.first == owner; });
}

} // namespace ui::web

namespace ui::backend {

void InitializeApplication() {
    web::dom::Root();
}

void RunEventLoop() {
    web::Loop& loop = web::TheLoop();
    loop.quit = false;
    web::RunUntil([&loop] { return loop.quit; });
}

void QuitEventLoop() {
    web::TheLoop().quit = true;
}

void Post(std::function<void()> task) {
    web::TheLoop().soon.push_back(std::move(task));
}

// The page holds one form, and the program ends with its loop: nothing else to know.
void MainFormChanged(FormPeer* /*main*/) {}

// Over the page: the browser window is every form's.
void ShowMessageBox(const FormPeer* /*owner*/, const String& caption, const String& text) {
    // Made of the page's memory, not the program's: it shows however short the program's is.
    web::JsShowBox(caption.c_str(), text.c_str());
    ++web::modalDepth;
    // Whatever holds the mouse lets go: the box has the input now.
    web::ReleaseMouse();
    web::RunUntil([] { return web::JsBoxOpen() == 0; });
    --web::modalDepth;
    web::JsBoxClosed();
}

void PrepareOutOfMemoryBox(const String& caption, const String& text) {
    web::JsPrepareBox(caption.c_str(), text.c_str());
}

String ExecutablePath() {
    char* path = web::JsScriptPath();
    if (path == nullptr) {
        return "Quorvel.js";
    }
    String text(path);
    std::free(path);
    return text;
}

} // namespace ui::backend
