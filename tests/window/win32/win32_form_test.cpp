// What only the Win32 backend has to show: the real message box, the window's end by the window
// system, the font face Windows picked, the icon, the list box taking in its items, and the
// frames shown while input keeps arriving, the command line WinMain is given.
#include "AllocationFailure.h"
#include "DrivenForm.h"
#include "FramePacer.h"
#include "Win32Application.h"
#include "Win32Driver.h"

#include <ole2.h>
#include <oleacc.h>

#include <chrono>
#include <string>
#include <vector>

namespace window_test {
namespace {

using Strings = std::vector<std::string>;

class Win32Form : public DrivenForm {
protected:
    void SetUp() override {
        DrivenForm::SetUp();
        win32.TakeQuitRequest();
    }

    HWND Form() const { return WindowOf(*form); }

    Win32Driver& win32 = static_cast<Win32Driver&>(driver);
};

// ---- The real error box ----

struct BoxSeen {
    bool seen = false;
    std::string caption;
    std::string text;
    bool hasStopIcon = false;
    HWND owner = nullptr;
    bool ownerEnabled = true;
    std::string button;
};

BoxSeen* watchedBox = nullptr;

// Looks at the message box as it becomes active, then presses its OK button.
LRESULT CALLBACK WatchBox(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && watchedBox != nullptr && !watchedBox->seen) {
        auto* box = reinterpret_cast<HWND>(wParam);
        wchar_t className[32] = {};
        GetClassNameW(box, className, 32);
        if (std::wstring(className) == L"#32770") {
            BoxSeen& seen = *watchedBox;
            seen.seen = true;
            seen.caption = ui::win32::WindowText(box);
            // The message box's text is the static with this identifier; its icon, the static
            // that shows one.
            seen.text = ui::win32::WindowText(GetDlgItem(box, 0xFFFF));
            EnumChildWindows(
                box,
                [](HWND child, LPARAM found) -> BOOL {
                    const auto style = static_cast<DWORD>(GetWindowLongPtrW(child, GWL_STYLE));
                    const auto icon =
                        reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
                    if ((style & SS_TYPEMASK) == SS_ICON && icon != nullptr) {
                        *reinterpret_cast<bool*>(found) = icon == LoadIconW(nullptr, IDI_HAND);
                        return FALSE;
                    }
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&seen.hasStopIcon));
            seen.owner = GetWindow(box, GW_OWNER);
            seen.ownerEnabled = seen.owner != nullptr && IsWindowEnabled(seen.owner) != FALSE;
            seen.button = ui::win32::WindowText(GetDlgItem(box, IDOK));
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The box the backend shows over owner for caption and text, as it was while open.
BoxSeen ShowAndWatch(const ui::TForm& owner, const std::string& caption, const std::string& text) {
    BoxSeen seen;
    watchedBox = &seen;
    HHOOK hook = SetWindowsHookExW(WH_CBT, WatchBox, nullptr, GetCurrentThreadId());
    if (hook != nullptr) {
        ui::backend::ShowMessageBox(&owner.WindowPeer(), caption, text);
        UnhookWindowsHookEx(hook);
    }
    watchedBox = nullptr;
    return seen;
}

TEST_F(Win32Form, ErrorBoxIsAModalStopBoxOverTheWindowWithOk) {
    const BoxSeen seen = ShowAndWatch(*form, "Quorvel", "List index out of bounds (0)");
    ASSERT_TRUE(seen.seen);
    EXPECT_EQ(seen.caption, "Quorvel");
    EXPECT_EQ(seen.text, "List index out of bounds (0)");
    EXPECT_TRUE(seen.hasStopIcon);
    EXPECT_EQ(seen.owner, Form());
    // Modal: the window takes no input while the box is open, and does again after.
    EXPECT_FALSE(seen.ownerEnabled);
    EXPECT_TRUE(IsWindowEnabled(Form()));
    EXPECT_EQ(seen.button, "OK");
}

TEST_F(Win32Form, ErrorBoxShowsTextOutsideTheAnsiCodePage) {
    const BoxSeen seen =
        ShowAndWatch(*form, "Quorvel \xE2\x80\x94 \xC3\xA9", "\xCE\xA9 \xE2\x82\xAC");
    ASSERT_TRUE(seen.seen);
    EXPECT_EQ(seen.caption, "Quorvel \xE2\x80\x94 \xC3\xA9");
    EXPECT_EQ(seen.text, "\xCE\xA9 \xE2\x82\xAC");
}

TEST_F(Win32Form, ConnectWithNoPointsOpensTheRealBoxOnceWithTheTitle) {
    // The real box in place of the recorder, watched as it opens.
    const ui::TErrorBoxHandler recorder = ui::SetErrorBoxHandler(nullptr);
    BoxSeen seen;
    watchedBox = &seen;
    HHOOK hook = SetWindowsHookExW(WH_CBT, WatchBox, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    ClickCentre(*form->btnConnect);
    driver.ProcessEvents();
    UnhookWindowsHookEx(hook);
    watchedBox = nullptr;
    ui::SetErrorBoxHandler(recorder);
    ASSERT_TRUE(seen.seen);
    EXPECT_EQ(seen.caption, ui::Application->Title());
    EXPECT_EQ(seen.text, "List index out of bounds (0)");
    EXPECT_TRUE(seen.hasStopIcon);
    EXPECT_EQ(seen.owner, Form());
    EXPECT_TRUE(X().empty());
}

TEST_F(Win32Form, TheTitleIsTheExecutablesNameInItsWindowsFolder) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::string executable = ui::win32::Narrow(path);
    ASSERT_NE(executable.find('\\'), std::string::npos);
    EXPECT_EQ(ui::backend::ExecutablePath(), executable);
    EXPECT_EQ(ui::Application->Title(), "window_test_win32");
}

// ---- The scroll bar's own loop ----

HWND pressedBar = nullptr;

// Lets go of the mouse on the scroll bar, should its loop still run by then.
void CALLBACK ReleasePressedBar(HWND, UINT, UINT_PTR, DWORD) {
    PostMessageW(pressedBar, WM_LBUTTONUP, 0, MAKELPARAM(1, 1));
}

TEST_F(Win32Form, AnErrorInTheScrollBarsHandlerEndsThePressAtOnce) {
    int changes = 0;
    form->ScrollBar1->OnChange = [&changes](ui::TObject*) {
        ++changes;
        throw ui::Exception("Broken");
    };
    // A press on the right arrow, held: the control repeats its step every few hundredths of a
    // second until the mouse is let go, which a timer does after half a second.
    pressedBar = WindowOf(*form->ScrollBar1);
    SCROLLBARINFO bar{};
    bar.cbSize = sizeof bar;
    GetScrollBarInfo(pressedBar, OBJID_CLIENT, &bar);
    const int width = bar.rcScrollBar.right - bar.rcScrollBar.left;
    const int height = bar.rcScrollBar.bottom - bar.rcScrollBar.top;
    const UINT_PTR timer = SetTimer(nullptr, 0, 500, ReleasePressedBar);
    PostMessageW(pressedBar, WM_LBUTTONDOWN, MK_LBUTTON,
                 MAKELPARAM(width - bar.dxyLineButton / 2, height / 2));
    driver.ProcessEvents();
    KillTimer(nullptr, timer);
    driver.ProcessEvents();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(form->ScrollBar1->Position(), 1);
    ASSERT_EQ(errors.boxes.size(), 1u);
    EXPECT_EQ(errors.boxes[0].text, "Broken.");
    EXPECT_EQ(GetCapture(), nullptr);
}

// The position when the middle button was let go, and whether the fallback release came.
int positionAtMiddleRelease = -1;
bool fallbackReleased = false;

void CALLBACK LetGoOfTheMiddleButton(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    positionAtMiddleRelease = Form1->ScrollBar1->Position();
    PostMessageW(pressedBar, WM_MBUTTONUP, 0, MAKELPARAM(1, 1));
}

void CALLBACK FallbackRelease(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    fallbackReleased = true;
    PostMessageW(pressedBar, WM_LBUTTONUP, 0, MAKELPARAM(1, 1));
}

// A middle press on the track is the control's own press, as a left one is: it steps toward the
// pointer and goes on stepping while held, in the control's loop, and the middle button's
// release ends that loop.
TEST_F(Win32Form, AMiddlePressOnTheTrackIsHeldUntilTheMiddleButtonIsLetGo) {
    pressedBar = WindowOf(*form->ScrollBar1);
    SCROLLBARINFO bar{};
    bar.cbSize = sizeof bar;
    GetScrollBarInfo(pressedBar, OBJID_CLIENT, &bar);
    const int width = bar.rcScrollBar.right - bar.rcScrollBar.left;
    const int height = bar.rcScrollBar.bottom - bar.rcScrollBar.top;
    positionAtMiddleRelease = -1;
    fallbackReleased = false;
    const UINT_PTR release = SetTimer(nullptr, 0, 500, LetGoOfTheMiddleButton);
    // Should the middle release not end the loop, this does, later.
    const UINT_PTR fallback = SetTimer(nullptr, 0, 3000, FallbackRelease);
    PostMessageW(pressedBar, WM_MBUTTONDOWN, MK_MBUTTON,
                 MAKELPARAM(width - bar.dxyLineButton - 10, height / 2));
    driver.ProcessEvents();
    KillTimer(nullptr, release);
    KillTimer(nullptr, fallback);
    driver.ProcessEvents();
    EXPECT_FALSE(fallbackReleased);
    EXPECT_GE(positionAtMiddleRelease, 1);
    EXPECT_EQ(form->ScrollBar1->Position(), positionAtMiddleRelease);
    EXPECT_EQ(form->Edit1->Text(), std::to_string(positionAtMiddleRelease));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_TRUE(errors.boxes.empty());
}

// ---- Start ----

// What the backend reads of how a copy of this program was started (see win32_main.cpp).
int ShowCommandStartedWith(bool given, WORD showWindow) {
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring commandLine = L"\"" + std::wstring(program) + L"\" --show-command";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = given ? STARTF_USESHOWWINDOW : 0;
    startup.wShowWindow = showWindow;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return -1;
    }
    WaitForSingleObject(process.hProcess, 30000);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

TEST(StartupShowCommand, IsNormalMinimisedOrMaximisedAsTheLauncherAsked) {
    const struct {
        const char* name;
        bool given;
        WORD showWindow;
        int expected;
    } starts[] = {
        {"NothingSaid", false, SW_SHOWMINIMIZED, SW_SHOWNORMAL},
        {"Normal", true, SW_SHOWNORMAL, SW_SHOWNORMAL},
        {"Minimised", true, SW_SHOWMINIMIZED, SW_SHOWMINIMIZED},
        {"MinimisedInactive", true, SW_SHOWMINNOACTIVE, SW_SHOWMINIMIZED},
        {"Minimise", true, SW_MINIMIZE, SW_SHOWMINIMIZED},
        {"Maximised", true, SW_SHOWMAXIMIZED, SW_SHOWMAXIMIZED},
        {"Default", true, SW_SHOWDEFAULT, SW_SHOWNORMAL},
    };
    for (const auto& start : starts) {
        EXPECT_EQ(ShowCommandStartedWith(start.given, start.showWindow), start.expected)
            << start.name;
    }
}

// ---- The window's end ----

TEST_F(Win32Form, ClosingTheWindowEndsTheEventLoopAndLeavesTheWindowToTheLayer) {
    PostMessageW(Form(), WM_SYSCOMMAND, SC_CLOSE, 0);
    driver.ProcessEvents();
    EXPECT_TRUE(win32.TakeQuitRequest());
    // The window goes with the form, not before.
    EXPECT_TRUE(IsWindow(Form()));
}

TEST_F(Win32Form, WindowDestroyedByTheSystemEndsTheEventLoop) {
    HWND window = Form();
    HWND image = WindowOf(*form->img);
    DestroyWindow(window);
    driver.ProcessEvents();
    EXPECT_TRUE(win32.TakeQuitRequest());
    EXPECT_FALSE(IsWindow(image));
    // The controls forgot their windows: using them now changes nothing and breaks nothing.
    EXPECT_EQ(WindowOf(*form->img), nullptr);
    EXPECT_EQ(WindowOf(*form), nullptr);
    form->lbX->Items()->Add("1");
    form->img->Picture()->Bitmap()->Canvas()->LineTo(10, 10);
    form->ScrollBar1->SetPosition(20);
    driver.ProcessEvents();
    EXPECT_EQ(form->Edit1->Text(), "");
}

TEST_F(Win32Form, EndOfTheSessionEndsTheEventLoop) {
    EXPECT_EQ(SendMessageW(Form(), WM_QUERYENDSESSION, 0, 0), TRUE);
    SendMessageW(Form(), WM_ENDSESSION, FALSE, 0);
    driver.ProcessEvents();
    EXPECT_FALSE(win32.TakeQuitRequest());
    SendMessageW(Form(), WM_ENDSESSION, TRUE, 0);
    driver.ProcessEvents();
    EXPECT_TRUE(win32.TakeQuitRequest());
}

// Memory runs out in a window message outside every handler: the form takes its new size and
// docks its controls. The message's handling ends there, the error box says "Out of memory.",
// and the window goes on; the next resize docks them all.
TEST_F(Win32Form, MemoryRunningOutInAWindowMessageShowsInTheBoxAndTheWindowGoesOn) {
    RECT frame{};
    GetWindowRect(Form(), &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    test_support::FailAllocationAfter(0);
    SetWindowPos(Form(), nullptr, 0, 0, width + 40, height + 30,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    test_support::StopFailingAllocations();
    driver.ProcessEvents();
    EXPECT_TRUE(test_support::AllocationFailed());
    ASSERT_EQ(errors.boxes.size(), 1u);
    EXPECT_EQ(errors.boxes[0].text, "Out of memory.");

    SetWindowPos(Form(), nullptr, 0, 0, width + 80, height + 60,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    driver.ProcessEvents();
    EXPECT_EQ(form->img->Width(), form->Panel2->ClientWidth());
    ClickImage({100, 100});
    EXPECT_EQ(X(), Strings{"100"});
    EXPECT_EQ(errors.boxes.size(), 1u);
}

// Memory runs out inside each kind of call the system makes into the backend, and in the
// backend's own event loop, in the backend's own work (a text converted, a list of windows or
// images copied): the call's work ends there, the box says "Out of memory." once, and the window
// goes on taking input. Nothing unwinds through the system's code.
enum class Entry { WindowProcedure, SubclassProcedure, PostedTask, MessageHook, EventLoop, TabKey };

struct EntryCase {
    const char* name;
    Entry entry;
};

void PrintTo(const EntryCase& entry, std::ostream* out) {
    *out << entry.name;
}

class BackendEntry : public Win32Form, public testing::WithParamInterface<EntryCase> {
protected:
    void TearDown() override {
        test_support::StopFailingAllocations();
        driver.RaiseInBackend(nullptr);
        Win32Form::TearDown();
    }

    // A screen reader asks for the window's accessible object as memory runs out.
    static void AskForAccessibleObject(HWND window) {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        IAccessible* accessible = nullptr;
        test_support::FailAllocationAfter(0);
        AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                   reinterpret_cast<void**>(&accessible));
        test_support::StopFailingAllocations();
        if (accessible != nullptr) {
            accessible->Release();
        }
        CoUninitialize();
    }

    // Makes memory run out inside the entry; false where the work that follows failed to run.
    bool RunOutOfMemoryIn(Entry entry) {
        switch (entry) {
        case Entry::WindowProcedure:
            AskForAccessibleObject(WindowOf(*form->img));
            return true;
        case Entry::SubclassProcedure:
            AskForAccessibleObject(WindowOf(*form->ScrollBar1));
            return true;
        case Entry::PostedTask: {
            bool nextRan = false;
            ui::backend::Post([] {
                const std::string text(64, 'x');
                test_support::FailAllocationAfter(0);
                ui::win32::Widen(text);
            });
            ui::backend::Post([&nextRan] { nextRan = true; });
            driver.ProcessEvents();
            return nextRan;
        }
        case Entry::MessageHook: {
            // The arrow held down: the control steps in its own loop, where the system's hook
            // shows the picture of a step before the next input; the release comes as the
            // third step is drawn, and memory runs out as its picture is to show.
            ClickImage({403, 262});
            ClickImage({403, 362});
            const HWND bar = WindowOf(*form->ScrollBar1);
            bool inTheLoop = false;
            const ui::TNotifyEvent handler = form->ScrollBar1->OnChange;
            form->ScrollBar1->OnChange = [&, handler](ui::TObject* sender) {
                handler(sender);
                if (form->ScrollBar1->Position() == 3) {
                    driver.RaiseInBackend([&inTheLoop, bar] {
                        inTheLoop = GetCapture() == bar;
                        test_support::FailAllocationAfter(0);
                    });
                    PostMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(1, 1));
                }
            };
            SCROLLBARINFO info{};
            info.cbSize = sizeof info;
            GetScrollBarInfo(bar, OBJID_CLIENT, &info);
            const int width = info.rcScrollBar.right - info.rcScrollBar.left;
            const int height = info.rcScrollBar.bottom - info.rcScrollBar.top;
            PostMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON,
                         MAKELPARAM(width - info.dxyLineButton / 2, height / 2));
            driver.ProcessEvents();
            form->ScrollBar1->OnChange = handler;
            EXPECT_TRUE(inTheLoop);
            EXPECT_EQ(form->ScrollBar1->Position(), 3);
            return true;
        }
        case Entry::EventLoop:
            // The figure turns with no input: its picture is to show as the next input comes.
            ClickImage({403, 262});
            ClickImage({403, 362});
            form->ScrollBar1->SetPosition(30);
            driver.RaiseInBackend([] { test_support::FailAllocationAfter(0); });
            ClickImage({203, 262});
            return true;
        case Entry::TabKey: {
            test_support::FailAllocationAfter(0);
            driver.Type(Key::Tab);
            test_support::StopFailingAllocations();
            // The focus stayed; the next Tab moves it.
            EXPECT_TRUE(form->ScrollBar1->Focused());
            driver.Type(Key::Tab);
            return form->lbY->Focused();
        }
        }
        return false;
    }
};

TEST_P(BackendEntry, ShowsOutOfMemoryOnceAndTheWindowGoesOn) {
    ASSERT_TRUE(RunOutOfMemoryIn(GetParam().entry));
    driver.ProcessEvents();
    EXPECT_TRUE(test_support::AllocationFailed());
    ASSERT_EQ(errors.boxes.size(), 1u);
    EXPECT_EQ(errors.boxes[0].text, "Out of memory.");
    EXPECT_EQ(GetCapture(), nullptr);

    const std::size_t points = X().size();
    ClickImage({100, 100});
    EXPECT_EQ(X().size(), points + 1);
    EXPECT_EQ(X().back(), "100");
    form->ScrollBar1->SetFocus();
    driver.ProcessEvents();
    const int position = form->ScrollBar1->Position();
    driver.Type(Key::Right);
    EXPECT_EQ(form->ScrollBar1->Position(), position + 1);
    EXPECT_EQ(errors.boxes.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Win32Backend, BackendEntry,
                         testing::Values(EntryCase{"WindowProcedure", Entry::WindowProcedure},
                                         EntryCase{"SubclassProcedure", Entry::SubclassProcedure},
                                         EntryCase{"PostedTask", Entry::PostedTask},
                                         EntryCase{"MessageHook", Entry::MessageHook},
                                         EntryCase{"EventLoop", Entry::EventLoop},
                                         EntryCase{"TabKey", Entry::TabKey}),
                         [](const testing::TestParamInfo<EntryCase>& info) {
                             return std::string(info.param.name);
                         });

// The focused scroll bar shows it as Windows' scroll bars do: a caret blinks over its thumb, and
// goes with the focus. (Qt's draws a focus frame there; what the screen shows of a blinking caret
// depends on the moment it is looked at.)
TEST_F(Win32Form, TheFocusedScrollBarBlinksACaretOverItsThumb) {
    const HWND bar = WindowOf(*form->ScrollBar1);
    const auto caret = [] {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        GetGUIThreadInfo(GetCurrentThreadId(), &info);
        return std::make_pair(info.hwndCaret, info.rcCaret);
    };
    ASSERT_TRUE(form->ScrollBar1->Focused());
    driver.ProcessEvents();
    const auto [window, place] = caret();
    EXPECT_EQ(window, bar);
    SCROLLBARINFO info{};
    info.cbSize = sizeof info;
    GetScrollBarInfo(bar, OBJID_CLIENT, &info);
    EXPECT_GE(place.left, info.xyThumbTop);
    EXPECT_LE(place.right, info.xyThumbBottom);
    EXPECT_GT(place.right - place.left, 0);
    form->btnClear->SetFocus();
    driver.ProcessEvents();
    EXPECT_NE(caret().first, bar);
    form->ScrollBar1->SetFocus();
    driver.ProcessEvents();
    EXPECT_EQ(caret().first, bar);
}

TEST_F(Win32Form, MinimisedTheWindowKeepsItsPlaceAndItsControls) {
    ShowWindow(Form(), SW_MINIMIZE);
    driver.ProcessEvents();
    ASSERT_TRUE(IsIconic(Form()));
    EXPECT_EQ(form->Left(), 245);
    EXPECT_EQ(form->Top(), 272);
    EXPECT_EQ(form->ClientWidth(), 736);
    EXPECT_EQ(form->ClientHeight(), 596);
    EXPECT_EQ(form->img->BoundsRect(), ui::Rect(0, 31, 607, 555));
    ShowWindow(Form(), SW_RESTORE);
    driver.ProcessEvents();
    EXPECT_EQ(form->img->BoundsRect(), ui::Rect(0, 31, 607, 555));
    EXPECT_EQ(driver.NativeBounds(*form->img), ui::Rect(0, 31, 607, 555));
}

// ---- Font, icon, classes ----

TEST_F(Win32Form, TheFontIsMsSansSerifAsWindowsDrawsIt) {
    auto* font = reinterpret_cast<HFONT>(SendMessageW(WindowOf(*form->btnClear), WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    HDC dc = GetDC(Form());
    HGDIOBJ previous = SelectObject(dc, font);
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, face);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, previous);
    ReleaseDC(Form(), dc);
    EXPECT_EQ(ui::win32::Narrow(face), "MS Sans Serif");
    // Character height without the internal leading, as the layout's -11 asks.
    EXPECT_EQ(metrics.tmHeight - metrics.tmInternalLeading, 11);
}

TEST_F(Win32Form, WindowAndControlsAreOfTheirClasses) {
    const struct {
        const ui::TControl* control;
        const wchar_t* windowClass;
        DWORD style;
    } expected[] = {
        {form, L"QuorvelForm", WS_OVERLAPPEDWINDOW},
        {form->Panel1, L"QuorvelPanel", WS_CHILD},
        {form->img, L"QuorvelImage", WS_CHILD},
        {form->btnClear, L"Button", WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON},
        {form->Edit1, L"Edit", WS_CHILD | WS_TABSTOP | ES_AUTOHSCROLL},
        {form->lbX, L"ListBox",
         WS_CHILD | WS_TABSTOP | LBS_NODATA | LBS_OWNERDRAWFIXED | LBS_NOINTEGRALHEIGHT},
        {form->ScrollBar1, L"ScrollBar", WS_CHILD | WS_TABSTOP | SBS_HORZ},
    };
    for (const auto& [control, windowClass, style] : expected) {
        HWND window = WindowOf(*control);
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        EXPECT_EQ(_wcsicmp(name, windowClass), 0) << control->Name();
        EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)) & style, style)
            << control->Name();
    }
    SCROLLINFO range{};
    range.cbSize = sizeof range;
    range.fMask = SIF_ALL;
    GetScrollInfo(WindowOf(*form->ScrollBar1), SB_CTL, &range);
    EXPECT_EQ(range.nMin, 0);
    EXPECT_EQ(range.nMax, 360);
    EXPECT_EQ(range.nPage, 0u);
    EXPECT_EQ(SendMessageW(WindowOf(*form->lbX), LB_GETITEMHEIGHT, 0, 0), 13);
}

TEST_F(Win32Form, PaintedWindowsCarryTheirNamesForScreenReaders) {
    EXPECT_EQ(driver.NativeText(*form->img), "img");
    EXPECT_EQ(driver.NativeText(*form->pnlMain), "pnlMain");
    EXPECT_EQ(driver.NativeText(*form->Panel1), "Panel1");
    EXPECT_EQ(driver.NativeText(*form->Panel4), "X" + std::string(20, ' ') + "Y");
}

// What screen readers hear of each control, asked as they ask it: the window's accessible object
// (WM_GETOBJECT, through oleacc). The name the layout gives for them (each column's letter), else
// the caption where there is one, else the layout's name; the drawing area is a picture and says
// what it is for.
struct AccessibleSeen {
    std::string name;
    std::string description;
    long role = 0;
};

std::string FromBstr(BSTR text) {
    std::string result = text != nullptr ? ui::win32::Narrow(text) : std::string();
    SysFreeString(text);
    return result;
}

AccessibleSeen AccessibleOf(HWND window) {
    AccessibleSeen seen;
    IAccessible* accessible = nullptr;
    const HRESULT found =
        AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                   reinterpret_cast<void**>(&accessible));
    if (FAILED(found) || accessible == nullptr) {
        ADD_FAILURE() << "no accessible object: error " << std::hex << found;
        return seen;
    }
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR text = nullptr;
    if (SUCCEEDED(accessible->get_accName(self, &text))) {
        seen.name = FromBstr(text);
    }
    text = nullptr;
    if (SUCCEEDED(accessible->get_accDescription(self, &text))) {
        seen.description = FromBstr(text);
    }
    VARIANT role;
    VariantInit(&role);
    if (SUCCEEDED(accessible->get_accRole(self, &role)) && role.vt == VT_I4) {
        seen.role = role.lVal;
    }
    accessible->Release();
    return seen;
}

TEST_F(Win32Form, EveryControlHasAnAccessibleName) {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    const struct {
        const ui::TControl* control;
        const char* name;
        long role;
    } cases[] = {
        {form, "Form1", ROLE_SYSTEM_CLIENT},
        {form->ScrollBar1, "ScrollBar1", ROLE_SYSTEM_SCROLLBAR},
        {form->lbX, "X", ROLE_SYSTEM_LIST},
        {form->lbY, "Y", ROLE_SYSTEM_LIST},
        {form->btnClear, "Clear", ROLE_SYSTEM_PUSHBUTTON},
        {form->btnConnect, "Connect", ROLE_SYSTEM_PUSHBUTTON},
        {form->Edit1, "Edit1", ROLE_SYSTEM_TEXT},
        {form->Panel1, "Panel1", ROLE_SYSTEM_CLIENT},
        {form->pnlMain, "pnlMain", ROLE_SYSTEM_CLIENT},
        {form->img, "img", ROLE_SYSTEM_GRAPHIC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AccessibleSeen seen = AccessibleOf(WindowOf(*c.control));
        EXPECT_EQ(seen.name, c.name);
        EXPECT_EQ(seen.role, c.role);
    }
    EXPECT_NE(AccessibleOf(WindowOf(*form->img)).description.find("each click adds a point"),
              std::string::npos);
    // A caption set later names the control from then on, and a name given for screen readers
    // goes before any caption until it is taken away.
    form->btnClear->SetCaption("Wipe");
    EXPECT_EQ(AccessibleOf(WindowOf(*form->btnClear)).name, "Wipe");
    form->btnClear->SetAccessibleName("Remove every point");
    form->btnClear->SetCaption("Empty");
    EXPECT_EQ(AccessibleOf(WindowOf(*form->btnClear)).name, "Remove every point");
    form->btnClear->SetAccessibleName("");
    EXPECT_EQ(AccessibleOf(WindowOf(*form->btnClear)).name, "Empty");
    CoUninitialize();
}

// COM, as a screen reader's thread has it, for the life of the object.
class ComLibrary {
public:
    ComLibrary() : started_(SUCCEEDED(CoInitialize(nullptr))) {}
    ~ComLibrary() {
        if (started_) {
            CoUninitialize();
        }
    }
    ComLibrary(const ComLibrary&) = delete;
    ComLibrary& operator=(const ComLibrary&) = delete;
    bool Started() const { return started_; }

private:
    bool started_;
};

// The window's accessible object, as a screen reader asks for it; released with the holder.
class AccessibleObject {
public:
    explicit AccessibleObject(HWND window) {
        AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                   reinterpret_cast<void**>(&object_));
    }
    ~AccessibleObject() {
        if (object_ != nullptr) {
            object_->Release();
        }
    }
    AccessibleObject(const AccessibleObject&) = delete;
    AccessibleObject& operator=(const AccessibleObject&) = delete;

    IAccessible* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    IAccessible* object_ = nullptr;
};

VARIANT ChildId(long id) {
    VARIANT child;
    VariantInit(&child);
    child.vt = VT_I4;
    child.lVal = id;
    return child;
}

// One child of an accessible object as a screen reader reads it.
struct ChildSeen {
    bool simple = false; // an element with no object of its own
    std::string name;
    long role = 0;
    long state = 0;
    RECT place{};
};

ChildSeen ChildOf(const AccessibleObject& object, long id) {
    ChildSeen seen;
    const VARIANT child = ChildId(id);
    IDispatch* own = nullptr;
    seen.simple = object->get_accChild(child, &own) == S_FALSE && own == nullptr;
    if (own != nullptr) {
        own->Release();
    }
    BSTR text = nullptr;
    if (SUCCEEDED(object->get_accName(child, &text))) {
        seen.name = FromBstr(text);
    }
    VARIANT value;
    VariantInit(&value);
    if (SUCCEEDED(object->get_accRole(child, &value)) && value.vt == VT_I4) {
        seen.role = value.lVal;
    }
    VariantInit(&value);
    if (SUCCEEDED(object->get_accState(child, &value)) && value.vt == VT_I4) {
        seen.state = value.lVal;
    }
    long left = 0;
    long top = 0;
    long width = 0;
    long height = 0;
    if (SUCCEEDED(object->accLocation(&left, &top, &width, &height, child))) {
        seen.place = RECT{left, top, left + width, top + height};
    }
    return seen;
}

// The texts of an accessible object's children, in order.
std::vector<std::string> ChildNames(const AccessibleObject& object) {
    long count = -1;
    std::vector<std::string> names;
    if (FAILED(object->get_accChildCount(&count))) {
        ADD_FAILURE() << "no count of children";
        return names;
    }
    for (long id = 1; id <= count; ++id) {
        names.push_back(ChildOf(object, id).name);
    }
    return names;
}

std::string ValueOf(const AccessibleObject& object) {
    BSTR text = nullptr;
    const HRESULT read = object->get_accValue(ChildId(CHILDID_SELF), &text);
    return SUCCEEDED(read) ? FromBstr(text) : "(error " + std::to_string(read) + ")";
}

// A screen reader reads each column's points as the items of its list, and the angle as the
// scroll bar's value, as the user adds points and turns the figure.
TEST_F(Win32Form, ScreenReadersReadThePointsAsItemsAndTheAngleAsTheValue) {
    const ComLibrary com;
    ASSERT_TRUE(com.Started());
    const AccessibleObject columnX(WindowOf(*form->lbX));
    const AccessibleObject columnY(WindowOf(*form->lbY));
    const AccessibleObject bar(WindowOf(*form->ScrollBar1));
    ASSERT_TRUE(columnX && columnY && bar);
    EXPECT_EQ(ChildNames(columnX), Strings{});
    EXPECT_EQ(ValueOf(bar), "0");

    driver.Click(*form->img, {100, 50});
    driver.Click(*form->img, {7, 8});
    EXPECT_EQ(ChildNames(columnX), (Strings{"100", "7"}));
    EXPECT_EQ(ChildNames(columnY), (Strings{"50", "8"}));
    const ChildSeen first = ChildOf(columnX, 1);
    EXPECT_TRUE(first.simple);
    EXPECT_EQ(first.role, ROLE_SYSTEM_LISTITEM);
    EXPECT_EQ(first.state & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN), 0);
    EXPECT_NE(first.state & STATE_SYSTEM_SELECTABLE, 0);
    // The first row, at the top of the list's client area, one item high.
    RECT list{};
    GetClientRect(WindowOf(*form->lbX), &list);
    MapWindowPoints(WindowOf(*form->lbX), HWND_DESKTOP, reinterpret_cast<POINT*>(&list), 2);
    EXPECT_EQ(first.place.left, list.left);
    EXPECT_EQ(first.place.top, list.top);
    const auto rowHeight =
        static_cast<long>(SendMessageW(WindowOf(*form->lbX), LB_GETITEMHEIGHT, 0, 0));
    EXPECT_EQ(first.place.bottom - first.place.top, rowHeight);
    EXPECT_EQ(ChildOf(columnX, 2).place.top, list.top + rowHeight);
    // Past the last item there is none: the standard object answers, and knows of none.
    BSTR none = nullptr;
    EXPECT_TRUE(FAILED(columnX->get_accName(ChildId(3), &none)));
    SysFreeString(none);

    // Selected by a click, as the system's list box marks it.
    driver.Click(*form->lbX, {10, 13 + 5});
    EXPECT_NE(ChildOf(columnX, 2).state & STATE_SYSTEM_SELECTED, 0);
    EXPECT_NE(ChildOf(columnX, 2).state & STATE_SYSTEM_FOCUSED, 0);
    EXPECT_EQ(ChildOf(columnX, 1).state & STATE_SYSTEM_SELECTED, 0);

    // Rows scrolled out of the list are off the screen.
    for (int i = 0; i < 100; ++i) {
        form->lbX->Items()->Add(std::to_string(i));
    }
    driver.ProcessEvents();
    ASSERT_EQ(ChildNames(columnX).size(), 102u);
    EXPECT_EQ(ChildOf(columnX, 102).name, "99");
    EXPECT_NE(ChildOf(columnX, 102).state & STATE_SYSTEM_OFFSCREEN, 0);

    form->ScrollBar1->SetFocus();
    for (int i = 0; i < 3; ++i) {
        driver.Type(Key::Right);
    }
    EXPECT_EQ(ValueOf(bar), "3");
    driver.Type(Key::End);
    EXPECT_EQ(ValueOf(bar), "360");
    EXPECT_EQ(form->Edit1->Text(), "360");

    form->btnClear->Click();
    EXPECT_EQ(ChildNames(columnX), Strings{});
}

TEST_F(Win32Form, WindowHasTheMainIconBigAndSmall) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    HRSRC resource = FindResourceW(instance, L"MAINICON", MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
    ASSERT_NE(resource, nullptr);
    const auto big = reinterpret_cast<HICON>(GetClassLongPtrW(Form(), GCLP_HICON));
    const auto small = reinterpret_cast<HICON>(GetClassLongPtrW(Form(), GCLP_HICONSM));
    EXPECT_EQ(big, LoadImageW(instance, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                              GetSystemMetrics(SM_CYICON), LR_SHARED));
    EXPECT_EQ(small, LoadImageW(instance, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                GetSystemMetrics(SM_CYSMICON), LR_SHARED));
}

// ---- The list box ----

TEST_F(Win32Form, ListBoxTakesInNewItemsOnTheNextTurnAndForgetsGoneOnesAtOnce) {
    HWND list = WindowOf(*form->lbX);
    for (int i = 0; i < 1000; ++i) {
        form->lbX->Items()->Add(std::to_string(i));
    }
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 0);
    driver.ProcessEvents();
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 1000);
    form->lbX->Clear();
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 0);
    form->lbX->Items()->Add("403");
    driver.ProcessEvents();
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 1);

    // The item's text is painted in the first row: dark pixels there, none in the second.
    const PixelsSeen seen = driver.Grab(*form->lbX);
    const auto darkIn = [&](int top, int bottom) {
        int dark = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < seen.width; ++x) {
                dark += (seen.At(x, y) & 0xFFu) < 0x40u ? 1 : 0;
            }
        }
        return dark;
    };
    EXPECT_GT(darkIn(0, 13), 10);
    EXPECT_EQ(darkIn(14, 26), 0);
}

TEST_F(Win32Form, ListBoxShowsTheLastOfAMillionItems) {
    HWND list = WindowOf(*form->lbX);
    constexpr int kCount = 1000000;
    for (int i = 0; i < kCount; ++i) {
        form->lbX->Items()->Add(std::to_string(i));
    }
    driver.ProcessEvents();
    ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), kCount);
    SendMessageW(list, LB_SETTOPINDEX, kCount - 1, 0);
    const auto top = static_cast<int>(SendMessageW(list, LB_GETTOPINDEX, 0, 0));
    EXPECT_GT(top, kCount - 50);
    // Each row asks for its own item's text: the last row is the last item's.
    RECT row{};
    SendMessageW(list, LB_GETITEMRECT, kCount - 1, reinterpret_cast<LPARAM>(&row));
    EXPECT_EQ(row.bottom - row.top, 13);
    const PixelsSeen seen = driver.Grab(*form->lbX);
    int dark = 0;
    for (int y = row.top; y < row.bottom; ++y) {
        for (int x = 0; x < seen.width; ++x) {
            dark += (seen.At(x, y) & 0xFFu) < 0x40u ? 1 : 0;
        }
    }
    EXPECT_GT(dark, 20);
}

// ---- Frames while input keeps arriving ----

class Frames : public Win32Form {
protected:
    void SetUp() override {
        Win32Form::SetUp();
        previous = ui::SetFrameClock([this] { return now; });
        // A frame at the clock's time, to count from.
        form->img->Peer().Invalidate();
        driver.ProcessEvents();
        // Each change of the scroll bar notes whether the image's last picture is on screen
        // by then, that is whether it was painted before this input was handled.
        const ui::TNotifyEvent handler = form->ScrollBar1->OnChange;
        form->ScrollBar1->OnChange = [this, handler](ui::TObject* sender) {
            shownBeforeInput.push_back(GetUpdateRect(WindowOf(*form->img), nullptr, FALSE) ==
                                       FALSE);
            handler(sender);
        };
        ASSERT_TRUE(form->ScrollBar1->Focused());
    }
    void TearDown() override { ui::SetFrameClock(previous); }

    // A key the scroll bar takes, posted as the keyboard would, and handled.
    void PressRight() {
        const HWND bar = WindowOf(*form->ScrollBar1);
        PostMessageW(bar, WM_KEYDOWN, VK_RIGHT, 1);
        PostMessageW(bar, WM_KEYUP, VK_RIGHT, 1 | LPARAM{3} << 30);
        // Only the input: nothing else gets a turn between the key and the check.
        MSG message;
        while (PeekMessageW(&message, bar, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
            ui::win32::BeforeInput(message);
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    ui::FrameClock previous;
    std::vector<bool> shownBeforeInput;
};

TEST_F(Frames, AChangedPictureIsShownBeforeTheNextInputOnceARefreshHasPassed) {
    driver.ProcessEvents();
    PressRight(); // changes the picture; its frame is due at the next refresh
    now += std::chrono::milliseconds(100);
    PressRight();
    ASSERT_EQ(shownBeforeInput.size(), 2u);
    EXPECT_TRUE(shownBeforeInput[1]);
}

TEST_F(Frames, NotTwiceWithinOneRefresh) {
    driver.ProcessEvents();
    PressRight();
    PressRight(); // no time has passed since the last frame
    ASSERT_EQ(shownBeforeInput.size(), 2u);
    EXPECT_FALSE(shownBeforeInput[1]);
    // Once the input stops, the picture is shown in the ordinary way.
    driver.ProcessEvents();
    EXPECT_EQ(GetUpdateRect(WindowOf(*form->img), nullptr, FALSE), FALSE);
}

// ---- The command line ----

// WinMain is given what follows the program's name on Windows' command line, in UTF-8.
TEST(Win32CommandLine, IsWhatFollowsTheProgramsName) {
    const struct {
        const wchar_t* line;
        const char* arguments;
    } cases[] = {
        {L"Quorvel.exe", ""},
        {L"Quorvel.exe -a b", "-a b"},
        {L"C:\\Apps\\Quorvel.exe \t  two  blanks ", "two  blanks "},
        {L"\"C:\\Program Files\\Quorvel\\Quorvel.exe\" -x", "-x"},
        {L"\"C:\\Program Files\\Quorvel.exe\"", ""},
        {L"\"C:\\Program Files\\Quorvel.exe", ""},
        {L"Quorvel.exe \"a b\" \u00e9t\u00e9", "\"a b\" \xc3\xa9t\xc3\xa9"},
        {L"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ui::win32::ArgumentsOf(c.line), c.arguments) << ui::win32::Narrow(c.line);
    }
}

} // namespace
} // namespace window_test
