#include "Application.h"

#include "Dispatch.h"
#include "ErrorBox.h"
#include "Peers.h"
#include "Unicode.h"
#include "WinMain.h"

#include <new>
#include <utility>

namespace ui {

TApplication* Application = nullptr;
int CmdShow = SW_SHOWNORMAL;

namespace {

// The window the error box opens over when no window is active.
const TForm* MainFormOrNone() {
    return Application != nullptr ? Application->MainForm() : nullptr;
}

// Shows the exception being handled with the given caption.
void ShowHandled(const String& caption) {
    try {
        throw;
    } catch (const Exception& exception) {
        ShowErrorBox(caption, BoxText(exception), MainFormOrNone());
    } catch (const std::bad_alloc&) {
        // Says what happened rather than nothing.
        ShowErrorBox(caption, OutOfMemoryText(), MainFormOrNone());
    } catch (...) {
        ShowErrorBox(caption, BoxText(Exception("")), MainFormOrNone());
    }
}

} // namespace

void ShowCurrentException() noexcept {
    try {
        if (Application != nullptr) {
            Application->QueueException(std::current_exception());
        } else {
            ShowHandled(TitleFromFileName(backend::ExecutablePath()));
        }
    } catch (...) {
        // Nothing is left to show a failure of the error box with.
    }
}

String TitleFromFileName(const String& path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::string_view name =
        std::string_view(path).substr(slash == String::npos ? 0 : slash + 1);
    // Cut at the first ".": a name that starts with one leaves nothing.
    return LowerCaseAfterFirst(name.substr(0, name.find('.')));
}

TApplication::TApplication(TComponent* owner)
    : TComponent(owner), title_(TitleFromFileName(backend::ExecutablePath())) {}

TApplication::~TApplication() {
    // The forms go while the application can still hear of it.
    DestroyComponents();
}

void TApplication::Initialize() {
    backend::InitializeApplication();
    backend::PrepareOutOfMemoryBox(title_, OutOfMemoryText());
}

void TApplication::FormCreated(TForm& form) {
    if (mainForm_ == nullptr) {
        mainForm_ = &form;
        backend::MainFormChanged(&form.WindowPeer());
    }
    form.DoCreate();
}

void TApplication::FormCloseRequested(TForm& form) {
    if (mainForm_ == &form) {
        Terminate();
    }
}

void TApplication::FormDestroyed(TForm& form) {
    if (mainForm_ == &form) {
        mainForm_ = nullptr;
        backend::MainFormChanged(nullptr);
    }
}

void TApplication::Run() {
    if (mainForm_ == nullptr) {
        return;
    }
    switch (CmdShow) {
    case SW_SHOWMINIMIZED:
        mainForm_->SetWindowState(wsMinimized);
        break;
    case SW_SHOWMAXIMIZED:
        mainForm_->SetWindowState(wsMaximized);
        break;
    default:
        break;
    }
    mainForm_->Show();
    backend::RunEventLoop();
    // Errors raised just before the end are still shown.
    ShowQueuedExceptions();
}

void TApplication::Terminate() {
    backend::QuitEventLoop();
}

void TApplication::ShowException(const Exception& exception) {
    // The entry shows whatever else reaches it as an exception without a message; an allocation
    // failure among those says what it was.
    if (exception.Message().empty()) {
        if (const std::exception_ptr handled = std::current_exception()) {
            try {
                std::rethrow_exception(handled);
            } catch (const std::bad_alloc&) {
                ShowErrorBox(title_, OutOfMemoryText(), mainForm_);
                return;
            } catch (...) {
            }
        }
    }
    ShowErrorBox(title_, BoxText(exception), mainForm_);
}

void TApplication::HandleException() {
    ShowHandled(title_);
}

namespace {

bool IsOutOfMemory(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

void TApplication::QueueException(std::exception_ptr error) {
    // Memory running out, found again and again before the box says so, is said once.
    if (!queuedErrors_.empty() && IsOutOfMemory(queuedErrors_.back()) && IsOutOfMemory(error)) {
        return;
    }
    queuedErrors_.push_back(std::move(error));
    if (!showPosted_) {
        backend::Post([this, alive = std::weak_ptr<bool>(alive_)] {
            if (alive.expired()) {
                return;
            }
            showPosted_ = false;
            ShowQueuedExceptions();
        });
        showPosted_ = true;
    }
}

void TApplication::ShowQueuedExceptions() {
    if (showingErrors_) {
        // The box open now is followed by the rest once it closes.
        return;
    }
    showingErrors_ = true;
    while (!queuedErrors_.empty()) {
        const std::exception_ptr error = queuedErrors_.front();
        queuedErrors_.pop_front();
        try {
            std::rethrow_exception(error);
        } catch (...) {
            try {
                HandleException();
            } catch (...) {
                // The box itself failed; the next error still gets its own.
            }
        }
    }
    showingErrors_ = false;
}

} // namespace ui
