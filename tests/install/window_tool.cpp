// The installer checks' hands and eyes under Wine: reads what the visible windows of the session
// say, and answers them as a user's click would, without depending on where the keyboard focus
// is. One action a call:
//
//     window_tool texts                  one line a visible top-level window and a line for
//                                        each visible control in it that has a text:
//                                            W <tab> class <tab> caption
//                                            C <tab> class <tab> on|off <tab> text
//                                        (on: enabled), in UTF-8, a line end in a text
//                                        written as U+2424 (a backslash and an n could be a
//                                        path's); pictures, whose text is a number, are left
//                                        out
//     window_tool press CAPTION BUTTON   clicks the enabled button BUTTON (its text, & marks
//                                        included) of the visible window titled CAPTION
//     window_tool close CLASS            closes every visible top-level window of CLASS, as its
//                                        close button does, and waits for their programs to end
//
// Ends with 0, or with 1 when there was no such window or button, 2 on wrong use, 3 when a
// closed window's program did not end within 30 s. Texts are asked for with WM_GETTEXT, which,
// unlike GetWindowText, reads another program's controls.
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

namespace {

std::string Utf8(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                        nullptr, nullptr);
    return bytes;
}

// The text as one line: CR LF and LF as U+2424, a tab as a space.
std::string OneLine(const std::wstring& text) {
    std::wstring line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') {
            continue;
        }
        if (text[i] == L'\r' || text[i] == L'\n') {
            line += L'\x2424';
        } else if (text[i] == L'\t') {
            line += L' ';
        } else {
            line += text[i];
        }
    }
    return Utf8(line);
}

std::wstring ClassOf(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

// Asks the window for its text, giving up on one that does not answer within a second.
std::wstring TextOf(HWND window) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 1000, &length)) {
        return {};
    }
    std::vector<wchar_t> buffer(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, buffer.size(),
                             reinterpret_cast<LPARAM>(buffer.data()), SMTO_ABORTIFHUNG, 1000,
                             &copied)) {
        return {};
    }
    return std::wstring(buffer.data(), copied);
}

void Print(const std::string& line) {
    const std::string out = line + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &written,
              nullptr);
}

std::vector<HWND> VisibleWindows() {
    std::vector<HWND> windows;
    EnumWindows(
        [](HWND window, LPARAM found) -> BOOL {
            if (IsWindowVisible(window)) {
                reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

std::vector<HWND> VisibleControls(HWND window) {
    std::vector<HWND> controls;
    EnumChildWindows(
        window,
        [](HWND control, LPARAM found) -> BOOL {
            if (IsWindowVisible(control)) {
                reinterpret_cast<std::vector<HWND>*>(found)->push_back(control);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&controls));
    return controls;
}

int PrintTexts() {
    for (HWND window : VisibleWindows()) {
        Print("W\t" + Utf8(ClassOf(window)) + "\t" + OneLine(TextOf(window)));
        for (HWND control : VisibleControls(window)) {
            const std::wstring text = TextOf(control);
            if (!text.empty() && text[0] != L'\xFFFF') {
                Print("C\t" + Utf8(ClassOf(control)) + "\t" +
                      (IsWindowEnabled(control) ? "on" : "off") + "\t" + OneLine(text));
            }
        }
    }
    return 0;
}

// What a click on the button tells its dialog: the command of the button's id.
int Press(const std::wstring& caption, const std::wstring& button) {
    for (HWND window : VisibleWindows()) {
        if (TextOf(window) != caption) {
            continue;
        }
        for (HWND control : VisibleControls(window)) {
            if (ClassOf(control) == L"Button" && IsWindowEnabled(control) &&
                TextOf(control) == button) {
                PostMessageW(GetParent(control), WM_COMMAND,
                             MAKEWPARAM(GetDlgCtrlID(control), BN_CLICKED),
                             reinterpret_cast<LPARAM>(control));
                return 0;
            }
        }
    }
    return 1;
}

// Closes the windows and waits up to 30 s for the programs they belong to to end.
int Close(const std::wstring& windowClass) {
    std::vector<HANDLE> programs;
    for (HWND window : VisibleWindows()) {
        if (ClassOf(window) != windowClass) {
            continue;
        }
        DWORD id = 0;
        GetWindowThreadProcessId(window, &id);
        if (HANDLE program = OpenProcess(SYNCHRONIZE, FALSE, id)) {
            programs.push_back(program);
        }
        PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    if (programs.empty()) {
        return 1;
    }
    const DWORD ended =
        WaitForMultipleObjects(static_cast<DWORD>(programs.size()), programs.data(), TRUE, 30000);
    for (HANDLE program : programs) {
        CloseHandle(program);
    }
    return ended - WAIT_OBJECT_0 < programs.size() ? 0 : 3;
}

} // namespace

int main() {
    // The arguments as Windows has them, in UTF-16, whatever the code page.
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const std::wstring action = argc > 1 ? argv[1] : L"";
    if (action == L"texts" && argc == 2) {
        return PrintTexts();
    }
    if (action == L"press" && argc == 4) {
        return Press(argv[2], argv[3]);
    }
    if (action == L"close" && argc == 3) {
        return Close(argv[2]);
    }
    Print("usage: window_tool texts | press CAPTION BUTTON | close CLASS");
    return 2;
}
