#include "Window.h"

#include "LayoutReader.h"
#include "Widgets_p.h"
#include "WinMain.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QIcon>
#include <QMessageBox>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <QtGui/qpa/qwindowsysteminterface.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace ui {

TApplication* Application = nullptr;
int CmdShow = SW_SHOWNORMAL;

namespace {

constexpr const char* kIconResource = ":/MAINICON";

QIcon MainIcon() {
    return QFile::exists(kIconResource) ? QIcon(kIconResource) : QIcon();
}

TErrorBoxHandler& ErrorBoxHandler() {
    static TErrorBoxHandler handler;
    return handler;
}

String BoxText(const Exception& exception) {
    String text = exception.Message();
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') {
        text += '.';
    }
    return text;
}

// Shows the exception being handled with the given caption.
void ShowHandled(const String& caption) {
    try {
        throw;
    } catch (const Exception& exception) {
        ShowErrorBox(caption, BoxText(exception));
    } catch (...) {
        ShowErrorBox(caption, BoxText(Exception("")));
    }
}

} // namespace

void ShowCurrentException() noexcept {
    try {
        if (Application != nullptr) {
            Application->QueueException(std::current_exception());
        } else {
            ShowHandled(TitleFromFileName(QCoreApplication::applicationFilePath().toStdString()));
        }
    } catch (...) {
        // Nothing is left to show a failure of the error box with.
    }
}

TErrorBoxHandler SetErrorBoxHandler(TErrorBoxHandler handler) {
    return std::exchange(ErrorBoxHandler(), std::move(handler));
}

void ShowErrorBox(const String& caption, const String& text) {
    // A copy: the handler may replace itself while it runs.
    if (const TErrorBoxHandler handler = ErrorBoxHandler()) {
        handler(caption, text);
        return;
    }
    QWidget* parent = QApplication::activeWindow();
    if (parent == nullptr && Application != nullptr && Application->MainForm() != nullptr &&
        Application->MainForm()->Handle()->isVisible()) {
        parent = Application->MainForm()->Handle();
    }
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::Ok, parent);
    box.exec();
}

void DeliverEventsInOrder() {
    // Size changes are no longer merged, and each event is dealt with as it is read, before the
    // next one. Pointer motion is merged where it costs: by the scroll bar, whose handler may
    // redraw a large figure on every move.
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    QWindowSystemInterface::setSynchronousWindowSystemEvents(true);
}

namespace {

// Sees the X server's notice that a window was destroyed; the main form's means the end.
class DestroyWatcher : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_DESTROY_NOTIFY) {
            return false;
        }
        const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
        if (Application != nullptr && Application->MainForm() != nullptr) {
            const QWindow* window = Application->MainForm()->Handle()->windowHandle();
            if (window != nullptr && window->handle() != nullptr &&
                window->winId() == destroyed->window) {
                Application->Terminate();
            }
        }
        return false;
    }
};

xcb_connection_t* X11Connection() {
    // After the application object is gone, the program is ending the ordinary way.
    if (qApp == nullptr) {
        return nullptr;
    }
    const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

// Qt ends the process with exit code 1 when its connection to the X server breaks; that is how a
// program that kills this one's windows (XKillClient) takes the main window away.
void ExitZeroWhenTheConnectionBroke() {
    xcb_connection_t* connection = X11Connection();
    if (connection != nullptr && xcb_connection_has_error(connection) != 0) {
        std::_Exit(0);
    }
}

} // namespace

void EndWithTheWindowSystem() {
    if (X11Connection() == nullptr) {
        return;
    }
    static DestroyWatcher watcher;
    qApp->installNativeEventFilter(&watcher);
    std::atexit(&ExitZeroWhenTheConnectionBroke);
}

String TitleFromFileName(const String& path) {
    QString name = QString::fromStdString(path);
    name = name.mid(name.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0) {
        name.truncate(dot);
    }
    return (name.left(1) + name.mid(1).toLower()).toStdString();
}

void FormWidget::closeEvent(QCloseEvent* event) {
    event->accept();
    form_.Closed();
}

void FormWidget::resizeEvent(QResizeEvent*) {
    form_.AlignControls();
}

TForm::TForm(TComponent* owner) : TWinControl(owner, new FormWidget(*this), clBtnFace, false) {
    ApplyColor();
    const QIcon icon = MainIcon();
    if (!icon.isNull()) {
        Handle()->setWindowIcon(icon);
    }
}

TForm::~TForm() {
    if (Application != nullptr) {
        Application->FormDestroyed(*this);
    }
}

String TForm::Caption() const {
    return Handle()->windowTitle().toStdString();
}

void TForm::SetCaption(const String& caption) {
    Handle()->setWindowTitle(QString::fromStdString(caption));
}

void TForm::SetFont(const TFont& font) {
    font_ = font;
    QFont qfont = QApplication::font();
    if (!font.Name.empty()) {
        // A face that is not installed gives way to the nearest one the font system knows,
        // and failing that to a sans face.
        qfont.setFamilies({QString::fromStdString(font.Name)});
        qfont.setStyleHint(QFont::SansSerif);
    }
    if (font.Height != 0) {
        // Negative: the character height; positive: the cell height, which is near enough.
        qfont.setPixelSize(std::abs(font.Height));
    }
    QWidget& widget = *Handle();
    widget.setFont(qfont);
    QPalette palette = widget.palette();
    const QColor colour = ToQColor(font.Color);
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget.setPalette(palette);
}

int TForm::Left() const {
    return Handle()->x();
}

int TForm::Top() const {
    return Handle()->y();
}

int TForm::Width() const {
    return Handle()->width() + FrameWidth;
}

int TForm::Height() const {
    return Handle()->height() + FrameHeight;
}

void TForm::SetBounds(int left, int top, int width, int height) {
    QWidget& widget = *Handle();
    const QSize before = widget.size();
    widget.move(left, top);
    widget.resize(std::max(width - FrameWidth, 0), std::max(height - FrameHeight, 0));
    if (widget.size() != before) {
        Resized();
    }
}

void TForm::Show() {
    QWidget& widget = *Handle();
    if (widget.focusWidget() == nullptr) {
        const std::vector<TWinControl*> sequence = TabSequence();
        if (!sequence.empty()) {
            sequence.front()->SetFocus();
        }
    }
    switch (windowState_) {
    case wsMinimized:
        widget.showMinimized();
        break;
    case wsMaximized:
        widget.showMaximized();
        break;
    default:
        widget.show();
        break;
    }
}

void TForm::SetWindowState(TWindowState state) {
    windowState_ = state;
    if (Handle()->isVisible()) {
        Show();
    }
}

void TForm::Close() {
    Handle()->close();
}

void TForm::DoCreate() {
    Guarded([this] {
        if (OnCreate) {
            OnCreate(this);
        }
    });
}

void TForm::LoadLayout(const TFormBindings& bindings) {
    ReadLayout(*this, LayoutText(bindings.ClassName()), bindings);
    // Qt moves the focus in the order the widgets are chained; chain them in tab order.
    const std::vector<TWinControl*> sequence = TabSequence();
    for (std::size_t i = 1; i < sequence.size(); ++i) {
        QWidget::setTabOrder(sequence[i - 1]->Handle(), sequence[i]->Handle());
    }
}

void TForm::Closed() {
    if (Application != nullptr && Application->MainForm() == this) {
        Application->Terminate();
    }
}

TApplication::TApplication(TComponent* owner)
    : TComponent(owner),
      title_(TitleFromFileName(QCoreApplication::applicationFilePath().toStdString())),
      errorPoster_(std::make_unique<QObject>()) {}

TApplication::~TApplication() {
    // The forms go while the application can still hear of it.
    DestroyComponents();
}

void TApplication::Initialize() {
    // Task bars and Wayland compositors match the windows to the installed desktop entry, and so
    // to its name and icon, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(APPLICATION_ID));
    const QIcon icon = MainIcon();
    if (!icon.isNull()) {
        QApplication::setWindowIcon(icon);
    }
}

void TApplication::FormCreated(TForm& form) {
    if (mainForm_ == nullptr) {
        mainForm_ = &form;
    }
    form.DoCreate();
}

void TApplication::FormDestroyed(TForm& form) {
    if (mainForm_ == &form) {
        mainForm_ = nullptr;
    }
}

void TApplication::Run() {
    if (mainForm_ == nullptr) {
        return;
    }
    // The loop ends with the main form, not with whichever window happens to close last.
    qApp->setQuitOnLastWindowClosed(false);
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
    QApplication::exec();
    // Errors raised just before the end are still shown.
    ShowQueuedExceptions();
}

void TApplication::Terminate() {
    QCoreApplication::quit();
}

void TApplication::ShowException(const Exception& exception) {
    ShowErrorBox(title_, BoxText(exception));
}

void TApplication::HandleException() {
    ShowHandled(title_);
}

void TApplication::QueueException(std::exception_ptr error) {
    queuedErrors_.push_back(std::move(error));
    if (!showPosted_) {
        QMetaObject::invokeMethod(
            errorPoster_.get(),
            [this] {
                showPosted_ = false;
                ShowQueuedExceptions();
            },
            Qt::QueuedConnection);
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
