// The standard controls on Qt Widgets: a push button, a single-line edit box, a list view over the
// list box's items, and a scroll bar. Each reports what the layer hears from it (a click, a new
// position).
#include "BasicControls.h"
#include "QtPeers_p.h"
#include "Reports.h"
#include "Strings.h"

#include <QAbstractListModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionFocusRect>
#include <QStyleOptionSlider>
#include <QStylePainter>

#include <cstdlib>
#include <new>
#include <optional>
#include <utility>

namespace ui::qt {

namespace {

// ---- Button ----

// A push button that Return and keypad Enter press while it has the focus, as Space does; a key
// held down presses it once.
class PushButton : public QPushButton {
protected:
    void keyPressEvent(QKeyEvent* event) override {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            event->accept();
            if (!event->isAutoRepeat() && !RepeatsAKeyHeldDown(*event)) {
                click();
            }
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

class ButtonPeer : public WidgetPeer<backend::ButtonPeer, PushButton> {
public:
    explicit ButtonPeer(TButton& button) : WidgetPeer(button, std::make_unique<PushButton>()) {
        Typed().setFocusPolicy(Qt::StrongFocus);
        QObject::connect(&Typed(), &QPushButton::clicked, &Typed(),
                         [&button] { backend::report::Clicked(button); });
    }
    String Caption() const override { return Typed().text().toStdString(); }
    void SetCaption(const String& caption) override {
        Typed().setText(QString::fromStdString(caption));
    }
};

// ---- Edit box ----

class EditPeer : public WidgetPeer<backend::EditPeer, QLineEdit> {
public:
    explicit EditPeer(TEdit& edit) : WidgetPeer(edit, std::make_unique<QLineEdit>()) {
        Typed().setFocusPolicy(Qt::StrongFocus);
    }
    String Text() const override { return Typed().text().toStdString(); }
    void SetText(const String& text) override { Typed().setText(QString::fromStdString(text)); }
    void ColorChanged() override { SetPaletteColor(Typed(), QPalette::Base, Control().Color()); }
};

// ---- List box ----

// What a list view's row positions for this many rows may take at most in one block: a list of
// one number a row, at twice the size it needs as it grows.
std::size_t RowPositionBytes(int rows) {
    return 2 * (static_cast<std::size_t>(rows) + 1) * sizeof(int);
}

// A list model over a list box's items, as many as the list box last told of. Fewer reset the
// views at once; more become one insertion of the new rows.
class ItemsModel : public QAbstractListModel {
public:
    explicit ItemsModel(TListBox& list) : list_(list) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : announced_;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= announced_) {
            return {};
        }
        switch (role) {
        case Qt::DisplayRole: {
            const std::string_view text = list_.Items()->View(index.row());
            return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        }
        case Qt::SizeHintRole:
            // The row spans the view whatever its width; only the height counts.
            return QSize(1, itemHeight_);
        default:
            return {};
        }
    }

    void SetItemHeight(int height) {
        beginResetModel();
        itemHeight_ = height;
        endResetModel();
    }
    void SetCount(int count) {
        told_ = count;
        if (count < announced_) {
            // Rows the views know of are gone: they must forget them before they paint again.
            beginResetModel();
            announced_ = count;
            endResetModel();
        } else {
            AnnounceRows();
        }
    }

private:
    void AnnounceRows() {
        if (told_ <= announced_) {
            announceWaits_ = false;
            return;
        }
        // The views lay the new rows out at once, in lists that grow to hold them; without the
        // room for that, they keep showing the rows they have until memory is back.
        if (!CanAllocate(RowPositionBytes(told_))) {
            if (!announceWaits_) {
                announceWaits_ = true;
                ReportOutOfMemory();
            }
            if (!retryPosted_) {
                retryPosted_ = true;
                RetryWhenMemoryIsBack(*this, [this] {
                    retryPosted_ = false;
                    AnnounceRows();
                });
            }
            return;
        }
        announceWaits_ = false;
        beginInsertRows(QModelIndex(), announced_, told_ - 1);
        announced_ = told_;
        endInsertRows();
    }

    TListBox& list_;
    // The rows the list box told of, and those the views know of: fewer while memory is short.
    int told_ = 0;
    int announced_ = 0;
    bool retryPosted_ = false;
    // Whether the rows wait for memory, said once in the error box.
    bool announceWaits_ = false;
    int itemHeight_ = 13;
};

// A list view that lays its rows out only while it has the room to.
//
// Qt's list view keeps two positions for every row, in lists it grows as rows come; it fills them
// anew at each layout, and copies the one of them on every update of its scroll bars. Should any of
// that memory not be had, it goes on with nothing and crashes. So the view first asks for a block
// as large as those lists may grow to: when that cannot be had, the layout or the update waits,
// the view shows the rows it laid out last, and tries again a little later.
class RowsView : public QListView {
public:
    void doItemsLayout() override {
        if (RoomForTheRows()) {
            QListView::doItemsLayout();
        }
    }

protected:
    void updateGeometries() override {
        if (RoomForTheRows()) {
            QListView::updateGeometries();
        }
    }

private:
    bool RoomForTheRows() {
        const int rows = model() != nullptr ? model()->rowCount() : 0;
        if (CanAllocate(RowPositionBytes(rows))) {
            layoutWaits_ = false;
            return true;
        }
        // The error box says so once, when the view starts waiting.
        if (!layoutWaits_) {
            layoutWaits_ = true;
            ReportOutOfMemory();
        }
        if (!retryPosted_) {
            retryPosted_ = true;
            RetryWhenMemoryIsBack(*this, [this] {
                retryPosted_ = false;
                doItemsLayout();
            });
        }
        return false;
    }

    bool layoutWaits_ = false;
    bool retryPosted_ = false;
};

class ListBoxPeer : public WidgetPeer<backend::ListBoxPeer, RowsView> {
public:
    explicit ListBoxPeer(TListBox& list)
        : WidgetPeer(list, std::make_unique<RowsView>()), model_(list) {
        QListView& view = Typed();
        view.setModel(&model_);
        view.setUniformItemSizes(true);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setEditTriggers(QAbstractItemView::NoEditTriggers);
        view.setSelectionMode(QAbstractItemView::SingleSelection);
        view.setFocusPolicy(Qt::StrongFocus);
    }
    ~ListBoxPeer() override {
        // The view goes after the model, which the peer holds: it must not look at it on its way.
        Typed().setModel(nullptr);
    }

    void SetCount(int count) override { model_.SetCount(count); }
    void SetItemHeight(int height) override { model_.SetItemHeight(height); }
    void ColorChanged() override { SetPaletteColor(Typed(), QPalette::Base, Control().Color()); }

private:
    ItemsModel model_;
};

// ---- Scroll bar ----

// The keys move the position the same way whatever the orientation and whatever modifier keys
// are held with them: left and up towards Min, right and down towards Max, by SmallChange; the
// page keys by LargeChange; Home and End to the ends. (Qt's own handling of a scroll bar's keys
// turns Left and Right around when a modifier is held.)
//
// A key held down repeats, and each repeat the bar takes moves it by one step, as a press does.
// When a step takes longer than the key takes to repeat (a redraw of a large figure), the
// repeats that come in meanwhile are not kept to be worked through one by one after the key is
// let go: each repeat is only noted, and the one noted last is taken on the next turn of the
// event loop, after every input already queued, so the bar takes at most one repeat a turn, and
// the picture shows each step before the next one starts. The key's release, a press of a key
// of the bar's and the loss of the focus drop a repeat still noted, so the bar stops with the
// step under way when the key is let go.
//
// A drag follows the pointer: when a change takes longer than the pointer takes to move on, the
// places passed meanwhile are skipped and the latest one wins. Each move of the dragged thumb is
// only noted, and the one noted last is taken on the next turn of the event loop, after every
// input already queued; the release takes any move still noted before it ends the drag, so
// nothing is left to follow it. Arrow and track clicks and key presses stay one change each.
//
// The middle button works the bar as the left one does: a click on the track steps towards the
// pointer, one on an arrow steps its way, a press on the thumb drags it. (Qt's own middle click
// on the track puts the thumb under the pointer.)
class ScrollBarWidget : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

    // Ends a press on an arrow, the track or the thumb as its release would, at once, and
    // forgets a key repeat not yet taken.
    void StopPress() {
        pendingMove_.reset();
        pendingRepeat_.reset();
        middleHeld_ = false;
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(), QPointF(), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QScrollBar::mouseReleaseEvent(&release);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::MiddleButton) {
            QScrollBar::mousePressEvent(event);
            return;
        }
        QMouseEvent left = AsLeftButton(*event);
        QScrollBar::mousePressEvent(&left);
        // Held as the left button, unless the bar took no press (another button was down).
        middleHeld_ = isSliderDown() || repeatAction() != SliderNoAction;
        event->setAccepted(left.isAccepted());
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (middleHeld_ && event->buttons() & Qt::MiddleButton) {
            QMouseEvent left = AsLeftButton(*event);
            FollowMove(&left);
            event->setAccepted(left.isAccepted());
            return;
        }
        FollowMove(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::MiddleButton) {
            if (!std::exchange(middleHeld_, false)) {
                event->accept();
                return;
            }
            QMouseEvent left = AsLeftButton(*event);
            TakePendingMove();
            QScrollBar::mouseReleaseEvent(&left);
            event->setAccepted(left.isAccepted());
            return;
        }
        TakePendingMove();
        QScrollBar::mouseReleaseEvent(event);
    }

    // The focus shows as a mark on the thumb, as on the other controls that take the keyboard.
    void paintEvent(QPaintEvent* event) override {
        QScrollBar::paintEvent(event);
        if (!hasFocus()) {
            return;
        }
        QStyleOptionSlider slider;
        initStyleOption(&slider);
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // Shown whichever way the focus came, not only after a Tab.
        focus.state |= QStyle::State_KeyboardFocusChange;
        focus.rect =
            style()
                ->subControlRect(QStyle::CC_ScrollBar, &slider, QStyle::SC_ScrollBarSlider, this)
                .adjusted(2, 2, -2, -2);
        QStylePainter painter(this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }

    void keyPressEvent(QKeyEvent* event) override {
        const SliderAction action = ActionOf(event->key());
        if (action == SliderNoAction) {
            QScrollBar::keyPressEvent(event);
            return;
        }
        event->accept();
        // Qt takes a release followed by a press of the same key in the same millisecond for
        // the keyboard's repeat; a program that types the key several times at once (a screen
        // reader, an on-screen keyboard) sends just that. The keyboard repeats a key only some
        // milliseconds after its last press, so a press that comes sooner is one of its own.
        const bool repeat = event->isAutoRepeat() && lastPress_ &&
                            lastPress_->key == event->key() &&
                            event->timestamp() - lastPress_->time >= kShortestRepeatMs;
        lastPress_ = Press{event->key(), event->timestamp()};
        if (repeat) {
            pendingRepeat_ = PendingRepeat{event->key(), action};
            if (!repeatPosted_) {
                repeatPosted_ = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        repeatPosted_ = false;
                        TakePendingRepeat();
                    },
                    Qt::QueuedConnection);
            }
            return;
        }
        pendingRepeat_.reset();
        triggerAction(action);
    }

    void keyReleaseEvent(QKeyEvent* event) override {
        // Qt marks the releases between a key's repeats as repeats too; only the last one is
        // the key let go.
        if (!event->isAutoRepeat() && pendingRepeat_ && pendingRepeat_->key == event->key()) {
            pendingRepeat_.reset();
        }
        QScrollBar::keyReleaseEvent(event);
    }

    void focusOutEvent(QFocusEvent* event) override {
        pendingRepeat_.reset();
        QScrollBar::focusOutEvent(event);
    }

private:
    struct PendingMove {
        QPointF position;
        QPointF globalPosition;
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers modifiers;
    };

    struct PendingRepeat {
        int key;
        SliderAction action;
    };

    struct Press {
        int key;
        quint64 time;
    };

    // Faster than any keyboard's repeat rate (keyboards repeat at most about 100 times a second).
    static constexpr quint64 kShortestRepeatMs = 5;

    // The event as the left button's: the middle button, pressed or held, becomes the left.
    static QMouseEvent AsLeftButton(const QMouseEvent& event) {
        Qt::MouseButtons buttons = event.buttons();
        if (buttons & Qt::MiddleButton) {
            buttons = (buttons & ~Qt::MiddleButton) | Qt::LeftButton;
        }
        const Qt::MouseButton button =
            event.button() == Qt::MiddleButton ? Qt::LeftButton : event.button();
        return QMouseEvent(event.type(), event.position(), event.scenePosition(),
                           event.globalPosition(), button, buttons, event.modifiers(),
                           event.pointingDevice());
    }

    void FollowMove(QMouseEvent* event) {
        if (!isSliderDown()) {
            QScrollBar::mouseMoveEvent(event);
            return;
        }
        event->accept();
        pendingMove_ = PendingMove{event->position(), event->globalPosition(), event->buttons(),
                                   event->modifiers()};
        if (!movePosted_) {
            movePosted_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    movePosted_ = false;
                    TakePendingMove();
                },
                Qt::QueuedConnection);
        }
    }

    void TakePendingMove() {
        if (!pendingMove_) {
            return;
        }
        const PendingMove move = *pendingMove_;
        pendingMove_.reset();
        QMouseEvent event(QEvent::MouseMove, move.position, move.globalPosition, Qt::NoButton,
                          move.buttons, move.modifiers);
        QScrollBar::mouseMoveEvent(&event);
    }

    void TakePendingRepeat() {
        if (!pendingRepeat_) {
            return;
        }
        const SliderAction action = pendingRepeat_->action;
        pendingRepeat_.reset();
        triggerAction(action);
    }

    std::optional<PendingMove> pendingMove_;
    bool movePosted_ = false;
    std::optional<PendingRepeat> pendingRepeat_;
    std::optional<Press> lastPress_;
    bool repeatPosted_ = false;
    bool middleHeld_ = false;

    static SliderAction ActionOf(int key) {
        switch (key) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            return SliderSingleStepSub;
        case Qt::Key_Right:
        case Qt::Key_Down:
            return SliderSingleStepAdd;
        case Qt::Key_PageUp:
            return SliderPageStepSub;
        case Qt::Key_PageDown:
            return SliderPageStepAdd;
        case Qt::Key_Home:
            return SliderToMinimum;
        case Qt::Key_End:
            return SliderToMaximum;
        default:
            return SliderNoAction;
        }
    }
};

class ScrollBarPeer : public WidgetPeer<backend::ScrollBarPeer, ScrollBarWidget> {
public:
    explicit ScrollBarPeer(TScrollBar& bar)
        : WidgetPeer(bar, std::make_unique<ScrollBarWidget>(Qt::Horizontal)) {
        ScrollBarWidget& widget = Typed();
        widget.setFocusPolicy(Qt::StrongFocus);
        QObject::connect(&widget, &QScrollBar::valueChanged, &widget,
                         [&bar] { backend::report::PositionChanged(bar); });
    }

    void SetVertical(bool vertical) override {
        Typed().setOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
    }
    void SetRange(const backend::ScrollRange& range) override {
        Typed().setRange(range.Min, range.Max);
        Typed().setSingleStep(range.SmallChange);
        Typed().setPageStep(range.LargeChange);
    }
    int Position() const override { return Typed().value(); }
    void SetPosition(int position) override { Typed().setValue(position); }
    void StopPress() override { Typed().StopPress(); }
};

} // namespace

} // namespace ui::qt

namespace ui::backend {

std::unique_ptr<ButtonPeer> MakeButtonPeer(TButton& button) {
    return std::make_unique<qt::ButtonPeer>(button);
}

std::unique_ptr<EditPeer> MakeEditPeer(TEdit& edit) {
    return std::make_unique<qt::EditPeer>(edit);
}

std::unique_ptr<ListBoxPeer> MakeListBoxPeer(TListBox& list) {
    return std::make_unique<qt::ListBoxPeer>(list);
}

std::unique_ptr<ScrollBarPeer> MakeScrollBarPeer(TScrollBar& bar) {
    return std::make_unique<qt::ScrollBarPeer>(bar);
}

} // namespace ui::backend
