// Windows built from a layout, and the application object that runs them.
#pragma once

#include "Component.h"
#include "Core.h"

#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <variant>

namespace ui {

namespace backend {
class FormPeer;
struct Reporter;
} // namespace backend

// What a form class makes known to its layout: the class name, which picks the layout, and its
// component fields and event handlers by name.
class TFormBindings {
public:
    // Stores the component in the field if it has the field's class; false if not.
    using Binder = std::function<bool(TComponent*)>;
    using Handler = std::variant<TNotifyEvent, TMouseEvent>;

    const String& ClassName() const { return className_; }
    const std::map<String, Binder>& Fields() const { return fields_; }
    const std::map<String, Handler>& Methods() const { return methods_; }

protected:
    explicit TFormBindings(String className) : className_(std::move(className)) {}
    void AddField(const String& name, Binder binder) { fields_[name] = std::move(binder); }
    void AddMethod(const String& name, Handler handler) { methods_[name] = std::move(handler); }

private:
    String className_;
    std::map<String, Binder> fields_;
    std::map<String, Handler> methods_;
};

// The bindings of one form object, listed by member pointers:
//     TFormBinder<TMyForm>(*this, "TMyForm").Field("Button1", &TMyForm::Button1)
//                                          .Method("Button1Click", &TMyForm::Button1Click)
template <class TFormClass> class TFormBinder : public TFormBindings {
public:
    TFormBinder(TFormClass& form, String className)
        : TFormBindings(std::move(className)), form_(form) {}

    template <class T> TFormBinder& Field(const String& name, T* TFormClass::*field) {
        T*& slot = form_.*field;
        AddField(name, [&slot](TComponent* component) {
            T* typed = dynamic_cast<T*>(component);
            if (typed == nullptr) {
                return false;
            }
            slot = typed;
            return true;
        });
        return *this;
    }

    TFormBinder& Method(const String& name, void (TFormClass::*method)(TObject*)) {
        TFormClass* form = &form_;
        AddMethod(name, TNotifyEvent([form, method](TObject* sender) { (form->*method)(sender); }));
        return *this;
    }

    TFormBinder& Method(const String& name,
                        void (TFormClass::*method)(TObject*, TMouseButton, TShiftState, int, int)) {
        TFormClass* form = &form_;
        AddMethod(name, TMouseEvent([form, method](TObject* sender, TMouseButton button,
                                                   TShiftState shift, int x, int y) {
                      (form->*method)(sender, button, shift, x, y);
                  }));
        return *this;
    }

private:
    TFormClass& form_;
};

// The form's font; a negative height is the character height in pixels without leading.
struct TFont {
    String Name;
    int Height = -11;
    TColor Color = clWindowText;
};

enum TWindowState { wsNormal, wsMinimized, wsMaximized };

// A top-level window. Its size and place are those of the outer frame; the window system's own
// frame may differ, so the client area is kept at the outer size less the default frame.
class TForm : public TWinControl {
public:
    // The frame a form's outer size includes: 8 wide and 27 high in all.
    static constexpr int FrameWidth = 8;
    static constexpr int FrameHeight = 27;

    explicit TForm(TComponent* owner);
    ~TForm() override;

    String Caption() const;
    void SetCaption(const String& caption);
    const TFont& Font() const { return font_; }
    void SetFont(const TFont& font);

    int Left() const override;
    int Top() const override;
    int Width() const override;
    int Height() const override;
    void SetBounds(int left, int top, int width, int height) override;

    // Shows the window, focusing the first control in tab order when nothing has the focus yet.
    void Show();
    void SetWindowState(TWindowState state);
    void Close();

    // Raises OnCreate inside the event guard.
    void DoCreate();
    TNotifyEvent OnCreate;

    // The native side of this window; for the backend and its tests.
    backend::FormPeer& WindowPeer() const { return peer_; }

protected:
    // Builds the controls from the layout of bindings.ClassName() and binds fields and handlers
    // (LayoutBuilder.cpp).
    void LoadLayout(const TFormBindings& bindings);
    String AccessibleCaption() const override { return Caption(); }

private:
    friend struct backend::Reporter;
    friend class TApplication;
    TForm(TComponent* owner, backend::FormPeer* peer);
    // What the form does once its layout is built: the screen readers' names, the tab chain.
    void LayoutBuilt();
    // The window system changed the client area's size.
    void ClientResized() { AlignControls(); }
    // Closing the main form ends the event loop.
    void CloseRequested();
    // The program ends as if the window had been closed.
    void DestroyedByWindowSystem();

    backend::FormPeer& peer_;
    TFont font_;
    TWindowState windowState_ = wsNormal;
};

// The one application object: creates the forms, runs the event loop and shows errors.
class TApplication : public TComponent {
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
    friend class TForm;
    friend void ShowCurrentException() noexcept;
    void FormCreated(TForm& form);
    void FormDestroyed(TForm& form);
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

// Shows the modal error box: stop icon, caption, text and an OK button. A different handler can
// take its place (to watch it in tests); an empty one brings the real box back. Returns the
// handler replaced.
using TErrorBoxHandler = std::function<void(const String& caption, const String& text)>;
TErrorBoxHandler SetErrorBoxHandler(TErrorBoxHandler handler);
void ShowErrorBox(const String& caption, const String& text);

} // namespace ui
