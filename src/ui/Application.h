// The one application object, which creates the forms, runs the event loop and shows errors.
#pragma once

#include "Component.h"
#include "Form.h"
#include "Text.h"

#include <deque>
#include <exception>
#include <memory>

namespace ui {

// The one application object: creates the forms, runs the event loop and shows errors.
class TApplication : public TComponent, public TFormHost {
public:
    explicit TApplication(TComponent* owner);
    ~TApplication() override;

    // Gives the windows the program's icon and names the desktop entry they belong to.
    void Initialize();
    // Creates a form owned by the application and stores it in reference; the first form so
    // created is the main form. OnCreate is raised once the constructor has finished.
    template <class TFormClass> void CreateForm(TFormClass*& reference) {
        auto* form = new TFormClass(this);
        reference = form;
        FormCreated(*form);
    }
    // Shows the main form in the state CmdShow asks for and handles events until it closes.
    void Run();
    // Ends Run once control returns to the event loop.
    void Terminate();

    // Shows the message in the error box, with a "." added when its last character sorts after
    // ".", and the title as caption.
    void ShowException(const Exception& exception);
    // To be called inside a catch clause: shows the exception being handled, an Exception as
    // itself, a failed allocation as "Out of memory", and anything else as an Exception with an
    // empty message.
    void HandleException();

    const String& Title() const { return title_; }
    TForm* MainForm() const { return mainForm_; }

private:
    friend void ShowCurrentException() noexcept;
    void FormCreated(TForm& form);
    // Closing the main form ends the event loop.
    void FormCloseRequested(TForm& form) override;
    void FormDestroyed(TForm& form) override;
    // An event handler's error, shown once control is back in the event loop.
    void QueueException(std::exception_ptr error);
    // Shows the queued errors one box after another; a box never opens inside another.
    void ShowQueuedExceptions();

    String title_;
    TForm* mainForm_ = nullptr;
    std::deque<std::exception_ptr> queuedErrors_;
    bool showPosted_ = false;
    bool showingErrors_ = false;
    // A posted showing of the queue runs only while this lives, that is while the application does.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

extern TApplication* Application;

// The show command the process was started with (SW_SHOWNORMAL and its kin).
extern int CmdShow;

// The title an executable gets: its file name without the folder, cut at the first ".", every
// character after the first in lower case (Unicode's simple mapping, whatever the locale).
String TitleFromFileName(const String& path);

} // namespace ui
