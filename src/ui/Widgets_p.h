// Inside the layer: the widgets behind the controls, colour conversion and the event guard.
#pragma once

#include "Canvas.h"
#include "Component.h"

#include <QAbstractListModel>
#include <QPalette>
#include <QWidget>

#include <chrono>
#include <functional>

namespace ui {

class TForm;
class TImage;
class TPanel;
class TStrings;

// A colour of the layer as the widgets paint it; system colours come from the desktop palette.
QColor ToQColor(TColor color);
void SetPaletteColor(QWidget& widget, QPalette::ColorRole role, TColor color);

// For the catch clauses of event handlers: the exception being handled is shown in the
// application's error box once control is back in the event loop, not inside the control's own
// event processing. Without an application object it is shown at once.
void ShowCurrentException() noexcept;

// Runs an event handler so that nothing it throws leaves it: the error box shows the exception
// and the event loop goes on. False when the handler threw.
template <class Handler> bool Guarded(Handler&& handler) noexcept {
    try {
        handler();
        return true;
    } catch (...) {
        ShowCurrentException();
        return false;
    }
}

// Holds back all docking while it lives. A layout gives its settings one at a time; docking on
// the way would move controls by the settings read so far, and the order of controls on one side
// comes from their places.
class DockingPause {
public:
    DockingPause();
    ~DockingPause();
    DockingPause(const DockingPause&) = delete;
    DockingPause& operator=(const DockingPause&) = delete;

    static bool Active();
};

class FormWidget : public QWidget {
    Q_OBJECT
public:
    explicit FormWidget(TForm& form) : form_(form) {}

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TForm& form_;
};

class PanelWidget : public QWidget {
    Q_OBJECT
public:
    explicit PanelWidget(TPanel& panel) : panel_(panel) {}

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TPanel& panel_;
};

// The clock that paces the images' frames while input keeps arriving. Tests put their own in
// its place; an empty one brings the steady clock back. Returns the clock replaced.
using FrameClock = std::function<std::chrono::steady_clock::time_point()>;
FrameClock SetFrameClock(FrameClock clock);

class ImageWidget : public QWidget {
    Q_OBJECT
public:
    explicit ImageWidget(TImage& image);
    ~ImageWidget() override;

    TImage& Image() const { return image_; }
    // Repaints on a later turn of the event loop, however often it is asked before then; and,
    // should input keep that turn from coming, before the next input event once a display
    // refresh has passed since the last frame.
    void ScheduleUpdate();
    // Paints now if a changed picture waits and the last frame is a display refresh old.
    void ShowIfDue();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TImage& image_;
    bool updatePending_ = false;
    std::chrono::steady_clock::time_point lastFrame_;
};

// A list model over a string list. It tells its views of rows in batches: a Clear resets them at
// once, and any number of appends become one insertion on the next turn of the event loop.
class ItemsModel : public QAbstractListModel {
    Q_OBJECT
public:
    ItemsModel(const TStrings& items, QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void SetItemHeight(int height);
    // Called after every change of the string list.
    void ItemsChanged();

private:
    void AnnounceRows();

    const TStrings& items_;
    int announced_ = 0;
    bool announcePending_ = false;
    int itemHeight_ = 13;
};

} // namespace ui
