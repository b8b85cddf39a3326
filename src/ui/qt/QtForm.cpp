// The form's peer: a top-level window with the program's icon and the form's font and colours,
// that tells the layer of its new sizes and of the requests to close it, and the main form, whose
// window the window system may take away.
#include "Form.h"
#include "QtPeers_p.h"
#include "Reports.h"

#include <QCloseEvent>
#include <QPointer>

#include <new>
#include <vector>

namespace ui::qt {

namespace {

// A form is a window of its own to screen readers, not a pane inside one.
class FormWidget : public QWidget, public HasAccessibleRole {
public:
    explicit FormWidget(TForm& form) : form_(form) {}

    QAccessible::Role AccessibleRole() const override { return QAccessible::Window; }

protected:
    void closeEvent(QCloseEvent* event) override {
        event->accept();
        backend::report::CloseRequested(form_);
    }
    void resizeEvent(QResizeEvent*) override { backend::report::Resized(form_); }

public:
    TForm& Form() const { return form_; }

private:
    TForm& form_;
};

// What a form is made with while the program starts: the start ends with one line where memory
// is too short for it, rather than in the middle of Qt making a window.
std::unique_ptr<FormWidget> MakeFormWidget(TForm& form) {
    if (!WindowHasShown()) {
        RequireMemoryToStart("the window could not be made");
    }
    return std::make_unique<FormWidget>(form);
}

class FormPeer : public WidgetPeer<backend::FormPeer, FormWidget> {
public:
    explicit FormPeer(TForm& form) : WidgetPeer(form, MakeFormWidget(form)) {
        InstallAccessibleRoles();
        Widget().setFocusPolicy(Qt::NoFocus);
        // The form's colour before the layout gives one: the control is not made yet.
        SetPaletteColor(Widget(), QPalette::Window, clBtnFace);
        Widget().setAutoFillBackground(true);
        const QIcon icon = MainIcon();
        if (!icon.isNull()) {
            Widget().setWindowIcon(icon);
        }
        WaitForPixels(Widget(), true);
    }

    // A window's place is its frame's; its size is the client area's.
    void SetBounds(const TRect& bounds) override {
        Widget().move(bounds.Left, bounds.Top);
        Widget().resize(bounds.Width(), bounds.Height());
    }
    TRect Bounds() const override {
        const QWidget& widget = Widget();
        return TRect(widget.x(), widget.y(), widget.x() + widget.width(),
                     widget.y() + widget.height());
    }

    String Caption() const override { return Widget().windowTitle().toStdString(); }
    void SetCaption(const String& caption) override {
        Widget().setWindowTitle(QString::fromStdString(caption));
    }
    void SetFont(const TFont& font) override {
        QWidget& widget = Widget();
        widget.setFont(FontOf(font, widget.devicePixelRatioF()));
        QPalette palette = widget.palette();
        const QColor colour = ToQColor(font.Color);
        palette.setColor(QPalette::WindowText, colour);
        palette.setColor(QPalette::Text, colour);
        palette.setColor(QPalette::ButtonText, colour);
        widget.setPalette(palette);
    }
    void Show(int windowState) override {
        // The first show makes the window, and with it the block of every size of its icon,
        // which Qt does not check that it got.
        if (!Widget().testAttribute(Qt::WA_WState_Created)) {
            if (!WindowHasShown()) {
                RequireMemoryToStart("the window could not be made");
            } else if (!CanAllocate(kMemoryToStart)) {
                throw std::bad_alloc();
            }
            PrepareOutOfMemoryBoxOver(Widget());
        }
        switch (windowState) {
        case wsMinimized:
            Widget().showMinimized();
            break;
        case wsMaximized:
            Widget().showMaximized();
            break;
        default:
            Widget().show();
            break;
        }
    }
    void Close() override { Widget().close(); }
    void SetTabChain(const std::vector<backend::ControlPeer*>& chain) override {
        // Qt moves the focus in the order the widgets are chained.
        for (std::size_t i = 1; i < chain.size(); ++i) {
            QWidget::setTabOrder(&WidgetOfPeer(*chain[i - 1]), &WidgetOfPeer(*chain[i]));
        }
    }
    bool HasFocusedControl() const override { return Widget().focusWidget() != nullptr; }
};

// The main form, as the layer names it.
QPointer<FormWidget>& MainForm() {
    static QPointer<FormWidget> form;
    return form;
}

} // namespace

QWidget* MainFormWidget() {
    return MainForm();
}

void MainWindowGone() {
    if (FormWidget* form = MainForm()) {
        // Its window is gone, though Qt does not know: a paint still waiting would be handed
        // to a window that no longer exists.
        form->setUpdatesEnabled(false);
        backend::report::WindowGone(form->Form());
    }
}

} // namespace ui::qt

namespace ui::backend {

void MainFormChanged(FormPeer* main) {
    qt::MainForm() =
        main != nullptr ? static_cast<qt::FormWidget*>(&qt::WidgetOfPeer(*main)) : nullptr;
}

std::unique_ptr<FormPeer> MakeFormPeer(TForm& form) {
    return std::make_unique<qt::FormPeer>(form);
}

} // namespace ui::backend
