// The error box on Qt: its style and look, the keys typed at it while it opens, and the box that
// says memory ran out, made beforehand and kept, shown in place of any box memory is too short
// for.
#include "QtApplication.h"
#include "QtPeers_p.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QProxyStyle>
#include <QWindow>

#include <new>
#include <string>

namespace ui::qt {

namespace {

// The style of the error box: the application's, with the stop icon made once, while the program
// starts. Made when the box opens, that icon is looked up in the desktop's icon theme, read from
// its file and scaled, and Qt does not survive an allocation failing on the way; the box is
// shown when memory has run out as much as at any other time.
class ErrorBoxStyle : public QProxyStyle {
public:
    explicit ErrorBoxStyle(const QString& key) : QProxyStyle(key) {
        const int size = pixelMetric(PM_MessageBoxIconSize);
        const QIcon stop = QProxyStyle::standardIcon(SP_MessageBoxCritical);
        if (!stop.isNull()) {
            stop_ = QIcon(stop.pixmap(QSize(size, size), qApp->devicePixelRatio()));
        }
    }

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option,
                       const QWidget* widget) const override {
        if (icon == SP_MessageBoxCritical && !stop_.isNull()) {
            return stop_;
        }
        return QProxyStyle::standardIcon(icon, option, widget);
    }

private:
    QIcon stop_;
};

QPointer<ErrorBoxStyle> errorBoxStyle;

} // namespace

void PrepareErrorBoxStyle() {
    if (errorBoxStyle != nullptr || QApplication::style() == nullptr) {
        return;
    }
    errorBoxStyle = new ErrorBoxStyle(QApplication::style()->name());
    errorBoxStyle->setParent(qApp);
}

namespace {

// Gives the box its stop icon, from what was made at the start, and the application's window
// icon as its own: a window without one shows its parent's, the main form's every size.
//
// The box is a fixed-size dialog with a title bar whose one button closes it: it cannot be
// minimised (it is modal, and would leave its window blocked with nothing to show why) nor
// maximised. Its OK button shows its text alone; some styles and desktops would add an icon.
void PrepareErrorBox(QMessageBox& box) {
    if (errorBoxStyle != nullptr) {
        box.setStyle(errorBoxStyle);
    }
    box.setIcon(QMessageBox::Critical);
    box.setWindowIcon(QApplication::windowIcon());
    box.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                       Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    if (QAbstractButton* ok = box.button(QMessageBox::Ok)) {
        ok->setIcon(QIcon());
    }
}

QPointer<QWidget> openingBox;

// Marks the box opening from when it is shown until the window system gives it the keyboard.
class OpeningWatch : public QObject {
public:
    explicit OpeningWatch(QWidget& box) {
        openingBox = &box;
        box.installEventFilter(this);
    }
    ~OpeningWatch() override { Closed(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (openingBox == nullptr) {
            return false;
        }
        if (event->type() == QEvent::WindowActivate) {
            openingBox = nullptr;
            OpeningBoxHasTheKeyboard(*static_cast<QWidget*>(watched));
        } else if (event->type() == QEvent::Hide) {
            Closed();
        }
        return false;
    }

private:
    static void Closed() {
        if (openingBox != nullptr) {
            openingBox = nullptr;
            OpeningBoxClosed();
        }
    }
};

// The box that says memory ran out, made as the main window first shows and kept hidden with
// everything it needs to show: its window with its icon, the picture it paints into at its size,
// and the pictures and letters it paints with, in Qt's caches. When memory runs out later, a new
// box could not be made, or would open black; this one is shown instead.
struct OutOfMemoryBox {
    std::string caption;
    std::string text;
    QPointer<QMessageBox> box;
};

OutOfMemoryBox outOfMemoryBox;

// Whether the line that stands in for a box that could not be shown has been written since a box
// last showed: it is written once, however many errors follow.
bool boxLineWritten = false;

// Keeps what the prepared box set aside.
//
// Every paint of the box is of the whole box: Qt copies a part of a window's picture out through
// a buffer as large as the part, which it makes then, and the whole picture goes out as it is.
//
// A closing box is hidden, and its window stays: Qt ends a dialog's window as the dialog closes,
// and the window, its icon and its picture would be made anew from memory that has run out.
// Hiding it ends its exec() as closing does.
class KeepsTheBox : public QObject {
public:
    explicit KeepsTheBox(QWidget& box) : QObject(&box), box_(box) { box.installEventFilter(this); }
    void Watch(QWindow& window) { window.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::UpdateRequest:
        case QEvent::Expose:
            box_.update();
            return false;
        case QEvent::Close:
            if (watched->isWindowType()) {
                box_.hide();
                return true;
            }
            return false;
        default:
            return false;
        }
    }

private:
    QWidget& box_;
};

// While it is set aside, the box's window is marked as the desktop's kind of window, which is not
// one of the program's windows: Qt lists every window it has made to screen readers, shown or
// not, but for that kind and menus. Its true kind comes back as it opens.
void SetAside(QMessageBox& box) {
    box.windowHandle()->setFlags(Qt::Desktop);
}

void TakeOut(QMessageBox& box) {
    box.windowHandle()->setFlags(box.windowFlags());
}

void Unheard(QAccessibleEvent*) {}

void MakeOutOfMemoryBox(QWidget& window) {
    // A box of the window, as the other boxes are: it opens over it.
    auto* box =
        new QMessageBox(QMessageBox::NoIcon, QString::fromStdString(outOfMemoryBox.caption),
                        QString::fromStdString(outOfMemoryBox.text), QMessageBox::Ok, &window);
    outOfMemoryBox.box = box;
    SayOutOfMemoryWith(*box);
    PrepareErrorBox(*box);
    auto* keeps = new KeepsTheBox(*box);
    // Shown without reaching the screen, the box makes its window with the window's icon, takes
    // its size and paints once into a picture of that size, which stays. Screen readers hear
    // nothing of a show no one sees, and the window goes on taking input: the box is modal only
    // while exec() shows it.
    box->setModal(false);
    const QAccessible::UpdateHandler announce = QAccessible::installUpdateHandler(&Unheard);
    box->setAttribute(Qt::WA_DontShowOnScreen, true);
    box->show();
    box->repaint();
    box->hide();
    box->setAttribute(Qt::WA_DontShowOnScreen, false);
    QAccessible::installUpdateHandler(announce);
    keeps->Watch(*box->windowHandle());
    SetAside(*box);
}

// Shows the prepared box over the main window; before the program has shown its window, ends it
// instead. Where even the prepared box cannot be shown, one line on stderr says so, and the
// program goes on.
void ShowOutOfMemoryBox() noexcept {
    if (!WindowHasShown()) {
        EndOutOfMemoryAtStart("the window could not be made");
    }
    try {
        QMessageBox* box = outOfMemoryBox.box;
        if (box == nullptr || box->isVisible()) {
            throw std::bad_alloc();
        }
        TakeOut(*box);
        struct SetAsideAgain {
            QMessageBox& box;
            ~SetAsideAgain() { SetAside(box); }
        } again{*box};
        const OpeningWatch opening(*box);
        box->exec();
        boxLineWritten = false;
    } catch (...) {
        if (!boxLineWritten) {
            boxLineWritten = true;
            WriteOutOfMemoryLine("the error box could not be shown");
        }
    }
}

// What a new box may need in one block at most: a picture of it at twice the prepared box's size.
std::size_t MemoryForABox() {
    constexpr std::size_t kWithoutThePreparedBox = std::size_t{512} << 10;
    const QMessageBox* box = outOfMemoryBox.box;
    return box != nullptr ? 2 * PixelBytes(*box) : kWithoutThePreparedBox;
}

// Shows the box prepared for memory running out in place of the box asked for, when that is the
// box asked for or memory is too short to make a new one; whether it did. Never throws.
bool ShowsOutOfMemory(const std::string& caption, const std::string& text) noexcept {
    const bool prepared = !outOfMemoryBox.text.empty() && caption == outOfMemoryBox.caption &&
                          text == outOfMemoryBox.text;
    if (!prepared && CanAllocate(MemoryForABox())) {
        return false;
    }
    ShowOutOfMemoryBox();
    return true;
}

} // namespace

void PrepareOutOfMemoryBoxOver(QWidget& window) {
    if (outOfMemoryBox.box == nullptr && !outOfMemoryBox.text.empty()) {
        MakeOutOfMemoryBox(window);
    }
}

QWidget* OpeningBox() {
    return openingBox.data();
}

} // namespace ui::qt

namespace ui::backend {

void PrepareOutOfMemoryBox(const String& caption, const String& text) {
    // The box itself is made with the window it opens over, as that first shows.
    qt::outOfMemoryBox.caption = caption;
    qt::outOfMemoryBox.text = text;
}

void ShowMessageBox(const FormPeer* owner, const String& caption, const String& text) {
    // The box about memory running out, or any box while memory is too short to make a new one.
    if (qt::ShowsOutOfMemory(caption, text)) {
        return;
    }
    QWidget* parent = QApplication::activeWindow();
    if (parent == nullptr && owner != nullptr) {
        QWidget& window = qt::WidgetOfPeer(*owner);
        parent = window.isVisible() ? &window : nullptr;
    }
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::Ok, parent);
    qt::PrepareErrorBox(box);
    if (caption.empty()) {
        qt::ShowEmptyTitle(box);
    }
    qt::WaitForPixels(box, false);
    const qt::OpeningWatch opening(box);
    box.exec();
}

} // namespace ui::backend
