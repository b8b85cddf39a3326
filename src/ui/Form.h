// A top-level window built from a layout.
#pragma once

#include "Component.h"
#include "FormBinder.h"
#include "Text.h"

namespace ui {

namespace backend {
class FormPeer;
struct Reporter;
} // namespace backend

class TForm;

// What a form tells the object that owns and runs it, the application, of its end.
class TFormHost {
public:
    // The user or the window system closed the window, or another program took it away.
    virtual void FormCloseRequested(TForm& form) = 0;
    virtual void FormDestroyed(TForm& form) = 0;

protected:
    ~TFormHost() = default;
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
    // The owner, if it runs the form.
    TFormHost* Host() const;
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

} // namespace ui
