// The application service on Win32: the window classes, the event loop and the tasks posted to
// it, the error box, the executable's path and the resources compiled into it.
#include "Win32Application.h"

#include "Win32_p.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <deque>
#include <utility>

namespace ui::win32 {

std::wstring Widen(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    if (length > 0) {
        MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    }
    return wide;
}

String Narrow(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    String narrow(static_cast<std::size_t>(std::max(length, 0)), '\0');
    if (length > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
    }
    return narrow;
}

HINSTANCE__* ProgramInstance() {
    return GetModuleHandleW(nullptr);
}

int StartupShowCommand() {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    if ((startup.dwFlags & STARTF_USESHOWWINDOW) == 0) {
        return SW_SHOWNORMAL;
    }
    // Normal, minimised or maximised: a shortcut set to run minimised asks SW_SHOWMINNOACTIVE.
    switch (startup.wShowWindow) {
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
        return SW_SHOWMINIMIZED;
    case SW_SHOWMAXIMIZED:
        return SW_SHOWMAXIMIZED;
    default:
        return SW_SHOWNORMAL;
    }
}

std::string ProgramArguments() {
    return ArgumentsOf(GetCommandLineW());
}

std::string ArgumentsOf(std::wstring_view commandLine) {
    const auto blank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
    std::size_t at = 0;
    if (!commandLine.empty() && commandLine[0] == L'"') {
        const std::size_t close = commandLine.find(L'"', 1);
        at = close == std::wstring_view::npos ? commandLine.size() : close + 1;
    } else {
        while (at < commandLine.size() && !blank(commandLine[at])) {
            ++at;
        }
    }
    while (at < commandLine.size() && blank(commandLine[at])) {
        ++at;
    }
    return Narrow(commandLine.substr(at));
}

namespace {

constexpr const wchar_t* kParkingClass = L"QuorvelParking";
// Runs the oldest posted task.
constexpr UINT kRunTask = WM_APP + 1;

bool IsInput(UINT message) {
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
           (message >= WM_NCMOUSEMOVE && message <= WM_NCMBUTTONDBLCLK);
}

// The tasks posted and not run yet, oldest first. One kRunTask message is queued while any wait;
// each runs one task and queues the next message first, so the tasks run one per turn of
// whichever loop dispatches the queue (the event loop, or a message box's), and however many are
// posted the queue holds one message for them.
struct TaskQueue {
    std::deque<std::function<void()>> tasks;
    bool messageQueued = false;
};

TaskQueue& Tasks() {
    static TaskQueue queue;
    return queue;
}

void QueueTaskMessage() {
    TaskQueue& queue = Tasks();
    if (!queue.messageQueued && !queue.tasks.empty()) {
        queue.messageQueued = PostMessageW(ParkingWindow(), kRunTask, 0, 0) != FALSE;
    }
}

void RunOneTask() {
    TaskQueue& queue = Tasks();
    queue.messageQueued = false;
    if (queue.tasks.empty()) {
        return;
    }
    const std::function<void()> task = std::move(queue.tasks.front());
    queue.tasks.pop_front();
    QueueTaskMessage();
    task();
}

LRESULT ParkingMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kRunTask:
        RunOneTask();
        return 0;
    case WM_MEASUREITEM: {
        // A list box asks while it is made, before its peer has given the item height.
        auto& item = *reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        item.itemHeight = static_cast<UINT>(ToDevice(13, DpiOf(window)));
        return TRUE;
    }
    default: {
        LRESULT result = 0;
        if (ReflectToChild(message, wParam, lParam, result)) {
            return result;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
    }
}

// A task that throws ends there, the next one's message queued already.
LRESULT CALLBACK ParkingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return GuardedMessage(window, message,
                          [&] { return ParkingMessage(window, message, wParam, lParam); });
}

// The system calls this from its own modal loops (scroll bar tracking, message and dialog
// boxes) for each message they handle, as the event loop calls BeforeInput. Nonzero passes the
// message over.
LRESULT CALLBACK MessageFilter(int code, WPARAM wParam, LPARAM lParam) {
    bool passOver = false;
    if (code >= 0 && lParam != 0) {
        const MSG& message = *reinterpret_cast<const MSG*>(lParam);
        BeforeInput(message);
        GuardedEntry([&] { passOver = code == MSGF_SCROLLBAR && TakenFromScrollBarLoop(message); });
    }
    return passOver ? TRUE : CallNextHookEx(nullptr, code, wParam, lParam);
}

void RegisterWindowClass(const wchar_t* name, WNDPROC procedure, UINT style, HICON icon,
                         HICON smallIcon) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = style;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = icon;
    windowClass.hIconSm = smallIcon;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = name;
    RegisterClassExW(&windowClass);
}

HICON LoadMainIcon(int metricX, int metricY) {
    // Shared: the system keeps a resource icon for the module's lifetime.
    auto* icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON,
                                               GetSystemMetrics(metricX), GetSystemMetrics(metricY),
                                               LR_SHARED));
    return icon != nullptr ? icon : LoadIconW(nullptr, IDI_APPLICATION);
}

// The hidden parking window, made with the window classes, destroyed at exit.
class Service {
public:
    Service() {
        INITCOMMONCONTROLSEX controls{};
        controls.dwSize = sizeof controls;
        controls.dwICC = ICC_STANDARD_CLASSES | ICC_BAR_CLASSES;
        InitCommonControlsEx(&controls);
        // The large icon first, each in a statement of its own: a shared icon is cached by its
        // resource, and the first size asked for is the one both requests would get.
        HICON const icon = LoadMainIcon(SM_CXICON, SM_CYICON);
        HICON const smallIcon = LoadMainIcon(SM_CXSMICON, SM_CYSMICON);
        RegisterWindowClass(kFormClass, PeerWindowProc, 0, icon, smallIcon);
        // A panel's bevels and centred caption move with its size: it repaints whole.
        RegisterWindowClass(kPanelClass, PeerWindowProc, CS_HREDRAW | CS_VREDRAW, nullptr, nullptr);
        RegisterWindowClass(kImageClass, PeerWindowProc, 0, nullptr, nullptr);
        RegisterWindowClass(kParkingClass, ParkingProc, 0, nullptr, nullptr);
        parking_ = CreateWindowExW(WS_EX_TOOLWINDOW, kParkingClass, L"", WS_POPUP, 0, 0, 0, 0,
                                   nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        filter_ = SetWindowsHookExW(WH_MSGFILTER, MessageFilter, nullptr, GetCurrentThreadId());
    }
    ~Service() {
        if (filter_ != nullptr) {
            UnhookWindowsHookEx(filter_);
        }
        if (parking_ != nullptr) {
            DestroyWindow(parking_);
        }
    }
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    HWND Parking() const { return parking_; }

private:
    HWND parking_ = nullptr;
    HHOOK filter_ = nullptr;
};

Service& TheService() {
    static Service service;
    return service;
}

// The window an error box belongs to: the active one, else the first visible form.
// The box's owner: the active window, else the form the caller named while it is shown.
HWND BoxOwner(const backend::FormPeer* form) {
    HWND active = GetActiveWindow();
    if (active != nullptr) {
        return active;
    }
    const auto* peer = dynamic_cast<const WindowPeer*>(form);
    HWND window = peer != nullptr ? peer->Window() : nullptr;
    return window != nullptr && IsWindowVisible(window) ? window : nullptr;
}

} // namespace

void EnsureInitialized() {
    TheService();
}

HWND ParkingWindow() {
    return TheService().Parking();
}

void BeforeInput(const MSG& message) noexcept {
    if (IsInput(message.message)) {
        backend::report::InputComing();
    }
}

// One message as the event loop handles it.
void DispatchFromLoop(MSG& message) {
    BeforeInput(message);
    GuardedEntry([&] {
        // Tab moves the focus along the form's own tab chain. The dialog manager
        // (IsDialogMessage) would follow the windows' stacking order instead, only into
        // containers marked as such, and answer Return and Escape as a dialog box does.
        if (HandleTabKey(message)) {
            return;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    });
}

bool ProcessEvents() {
    EnsureInitialized();
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            return false;
        }
        DispatchFromLoop(message);
    }
    return true;
}

} // namespace ui::win32

namespace ui::backend {

using namespace ui::win32;

void InitializeApplication() {
    EnsureInitialized();
}

void RunEventLoop() {
    EnsureInitialized();
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchFromLoop(message);
    }
}

void QuitEventLoop() {
    PostQuitMessage(0);
}

void Post(std::function<void()> task) {
    Tasks().tasks.push_back(std::move(task));
    QueueTaskMessage();
}

namespace {

// The box about memory running out, its texts made wide while the program starts: shown when
// memory has run out, it asks for none of the program's own.
struct OutOfMemoryBox {
    String caption;
    String text;
    std::wstring wideCaption;
    std::wstring wideText;
    // The lines that stand in for the box: at the start, and where the system cannot show it.
    String startLine;
    String boxLine;
    // Whether the line that stands in for a box the system could not show has been written since
    // a box last showed.
    bool lineWritten = false;
};

OutOfMemoryBox& PreparedBox() {
    static OutOfMemoryBox box;
    return box;
}

// One line on stderr, written without taking memory.
void WriteLine(const String& line) {
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

} // namespace

void PrepareOutOfMemoryBox(const String& caption, const String& text) {
    OutOfMemoryBox& box = PreparedBox();
    box.caption = caption;
    box.text = text;
    box.wideCaption = Widen(caption);
    box.wideText = Widen(text);
    box.startLine = caption + ": out of memory: the window could not be made\n";
    box.boxLine = caption + ": out of memory: the error box could not be shown\n";
}

void MainFormChanged(FormPeer*) {
    // Each form's window hears of its own end from the system (WM_DESTROY, WM_ENDSESSION), and
    // the layer tells which one the program ends with.
}

void ShowMessageBox(const FormPeer* form, const String& caption, const String& text) {
    EnsureInitialized();
    // No drag or auto-repeat goes on under the box.
    ReleaseCapture();
    HWND owner = BoxOwner(form);
    const UINT style = MB_OK | MB_ICONSTOP | (owner == nullptr ? MB_TASKMODAL : 0);
    OutOfMemoryBox& prepared = PreparedBox();
    if (prepared.text.empty() || caption != prepared.caption || text != prepared.text) {
        MessageBoxW(owner, Widen(text).c_str(), Widen(caption).c_str(), style);
        return;
    }
    // Memory ran out before the program showed its window: the start ends, with one line.
    if (owner == nullptr) {
        WriteLine(prepared.startLine);
        std::_Exit(3);
    }
    if (MessageBoxW(owner, prepared.wideText.c_str(), prepared.wideCaption.c_str(), style) != 0) {
        prepared.lineWritten = false;
    } else if (!prepared.lineWritten) {
        prepared.lineWritten = true;
        WriteLine(prepared.boxLine);
    }
}

String ExecutablePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            return Narrow(path);
        }
        path.resize(path.size() * 2);
    }
}

bool ResourceText(const String& name, String& text) {
    // Resource names are upper case and have no dots: TForm1.layout is TFORM1_LAYOUT.
    std::wstring resource = Widen(name);
    for (wchar_t& c : resource) {
        c = c == L'.' ? L'_' : static_cast<wchar_t>(std::towupper(c));
    }
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, resource.c_str(), MAKEINTRESOURCEW(10)); // RT_RCDATA
    if (found == nullptr) {
        return false;
    }
    HGLOBAL loaded = LoadResource(module, found);
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data == nullptr) {
        return false;
    }
    text.assign(static_cast<const char*>(data), SizeofResource(module, found));
    return true;
}

} // namespace ui::backend
