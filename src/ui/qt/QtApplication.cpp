// The application service on Qt: the event loop, posted work, the error box, resources, and the
// colours and icon every peer uses.
#include "QtApplication.h"

#include "QtPeers_p.h"
#include "QtTesting.h"
#include "Window.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QMetaObject>
#include <QtGui/qpa/qwindowsysteminterface.h>

namespace ui::qt {

QColor ToQColor(TColor color) {
    if (IsSystemColor(color)) {
        const QPalette palette = QApplication::palette();
        switch (color) {
        case clBtnFace:
            return palette.color(QPalette::Button);
        case clWindow:
            return palette.color(QPalette::Base);
        case clWindowText:
            return palette.color(QPalette::WindowText);
        default:
            return palette.color(QPalette::WindowText);
        }
    }
    return QColor(static_cast<int>((color >> 16) & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>(color & 0xFF));
}

void SetPaletteColor(QWidget& widget, QPalette::ColorRole role, TColor color) {
    QPalette palette = widget.palette();
    palette.setColor(role, ToQColor(color));
    widget.setPalette(palette);
}

QWidget& WidgetOfPeer(const backend::ControlPeer& peer) {
    return dynamic_cast<const WidgetHolder&>(peer).Widget();
}

QWidget* WidgetOf(const TControl* control) {
    return control != nullptr ? &WidgetOfPeer(control->Peer()) : nullptr;
}

QImage ImageOver(const core::PixelBuffer& pixels) {
    if (pixels.pixels == nullptr) {
        return QImage();
    }
    // The const form keeps the memory where it is: QImage reads the bitmap's own pixels.
    return QImage(reinterpret_cast<const uchar*>(pixels.pixels), pixels.width, pixels.height,
                  static_cast<qsizetype>(pixels.stride * sizeof(std::uint32_t)),
                  QImage::Format_RGB32);
}

QImage ImageOf(const TBitmap& bitmap) {
    const core::PixelBuffer pixels = bitmap.Pixels();
    if (pixels.pixels == nullptr) {
        return QImage();
    }
    return QImage(reinterpret_cast<uchar*>(pixels.pixels), pixels.width, pixels.height,
                  static_cast<qsizetype>(pixels.stride * sizeof(std::uint32_t)),
                  QImage::Format_RGB32);
}

QIcon MainIcon() {
    constexpr const char* kIconResource = ":/MAINICON";
    return QFile::exists(kIconResource) ? QIcon(kIconResource) : QIcon();
}

void DeliverEventsInOrder() {
    // Size changes are no longer merged, and each event is dealt with as it is read, before the
    // next one. Pointer motion is merged where it costs: by the scroll bar, whose handler may
    // redraw a large figure on every move.
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    QWindowSystemInterface::setSynchronousWindowSystemEvents(true);
}

} // namespace ui::qt

namespace ui::backend {

void InitializeApplication() {
    // Task bars and Wayland compositors match the windows to the installed desktop entry, and so
    // to its name and icon, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(APPLICATION_ID));
    const QIcon icon = qt::MainIcon();
    if (!icon.isNull()) {
        QApplication::setWindowIcon(icon);
    }
}

void RunEventLoop() {
    // The loop ends with the main form, not with whichever window happens to close last.
    qApp->setQuitOnLastWindowClosed(false);
    QApplication::exec();
}

void QuitEventLoop() {
    QCoreApplication::quit();
}

void Post(std::function<void()> task) {
    QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection);
}

void ShowMessageBox(const String& caption, const String& text) {
    QWidget* parent = QApplication::activeWindow();
    if (parent == nullptr && Application != nullptr && Application->MainForm() != nullptr) {
        QWidget* main = qt::WidgetOf(Application->MainForm());
        parent = main->isVisible() ? main : nullptr;
    }
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::Ok, parent);
    box.exec();
}

String ExecutablePath() {
    return QCoreApplication::applicationFilePath().toStdString();
}

bool ResourceText(const String& name, String& text) {
    QFile file(QString::fromStdString(":/" + name));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    text = file.readAll().toStdString();
    return true;
}

} // namespace ui::backend
