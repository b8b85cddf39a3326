#include "BasicControls.h"

#include "Widgets_p.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionFocusRect>
#include <QStyleOptionSlider>
#include <QStylePainter>

#include <memory>

namespace ui {

TButton::TButton(TComponent* owner) : TWinControl(owner, new QPushButton, clBtnFace, true) {
    auto* button = static_cast<QPushButton*>(Handle());
    button->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(button, &QPushButton::clicked, button, [this] { Click(); });
}

String TButton::Caption() const {
    return static_cast<QPushButton*>(Handle())->text().toStdString();
}

void TButton::SetCaption(const String& caption) {
    static_cast<QPushButton*>(Handle())->setText(QString::fromStdString(caption));
}

void TButton::Click() {
    Guarded([this] {
        if (OnClick) {
            OnClick(this);
        }
    });
}

TEdit::TEdit(TComponent* owner) : TWinControl(owner, new QLineEdit, clWindow, true) {
    Handle()->setFocusPolicy(Qt::StrongFocus);
}

String TEdit::Text() const {
    return static_cast<QLineEdit*>(Handle())->text().toStdString();
}

void TEdit::SetText(const String& text) {
    static_cast<QLineEdit*>(Handle())->setText(QString::fromStdString(text));
}

void TEdit::ApplyColor() {
    SetPaletteColor(*Handle(), QPalette::Base, Color());
}

ItemsModel::ItemsModel(const TStrings& items, QObject* parent)
    : QAbstractListModel(parent), items_(items) {}

int ItemsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : announced_;
}

QVariant ItemsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= announced_) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole: {
        const std::string_view text = items_.View(index.row());
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    case Qt::SizeHintRole:
        // The row spans the view whatever its width; only the height counts.
        return QSize(1, itemHeight_);
    default:
        return {};
    }
}

void ItemsModel::SetItemHeight(int height) {
    beginResetModel();
    itemHeight_ = height;
    endResetModel();
}

void ItemsModel::ItemsChanged() {
    const int count = items_.Count();
    if (count < announced_) {
        // Rows the views know of are gone: they must forget them before they paint again.
        beginResetModel();
        announced_ = count;
        endResetModel();
    } else if (count > announced_ && !announcePending_) {
        announcePending_ = true;
        QMetaObject::invokeMethod(this, &ItemsModel::AnnounceRows, Qt::QueuedConnection);
    }
}

void ItemsModel::AnnounceRows() {
    announcePending_ = false;
    const int count = items_.Count();
    if (count > announced_) {
        beginInsertRows(QModelIndex(), announced_, count - 1);
        announced_ = count;
        endInsertRows();
    }
}

TListBox::TListBox(TComponent* owner)
    : TWinControl(owner, new QListView, clWindow, true), items_(std::make_unique<TStrings>()) {
    auto* view = static_cast<QListView*>(Handle());
    model_ = new ItemsModel(*items_, view);
    view->setModel(model_);
    view->setUniformItemSizes(true);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setFocusPolicy(Qt::StrongFocus);
    items_->OnChange = [model = model_] { model->ItemsChanged(); };
}

TListBox::~TListBox() {
    // The view goes after the items; it must not read them on its way out.
    static_cast<QListView*>(Handle())->setModel(nullptr);
    delete model_;
}

void TListBox::SetItemHeight(int height) {
    itemHeight_ = height;
    model_->SetItemHeight(height);
}

void TListBox::ApplyColor() {
    SetPaletteColor(*Handle(), QPalette::Base, Color());
}

namespace {

// The keys move the position the same way whatever the orientation: left and up towards Min,
// right and down towards Max, by SmallChange; the page keys by LargeChange; Home and End to the
// ends.
//
// A drag hands on every pointer move it is given, each a change of its own; the image shows each
// finished figure before the next input is handled, so the picture keeps up with the thumb.
class ScrollBarWidget : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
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
        if (action == SliderNoAction ||
            (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
            QScrollBar::keyPressEvent(event);
            return;
        }
        triggerAction(action);
        event->accept();
    }

public:
    // Ends a press on an arrow, the track or the thumb as its release would, at once.
    void StopPress() {
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(), QPointF(), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QScrollBar::mouseReleaseEvent(&release);
    }

private:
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

QScrollBar& Bar(const TScrollBar& control) {
    return *static_cast<QScrollBar*>(control.Handle());
}

} // namespace

TScrollBar::TScrollBar(TComponent* owner)
    : TWinControl(owner, new ScrollBarWidget(Qt::Horizontal), clBtnFace, true) {
    QScrollBar& bar = Bar(*this);
    bar.setFocusPolicy(Qt::StrongFocus);
    bar.setRange(0, max_);
    bar.setSingleStep(1);
    bar.setPageStep(1);
    QObject::connect(&bar, &QScrollBar::valueChanged, &bar, [this] {
        const bool handled = Guarded([this] {
            if (OnChange) {
                OnChange(this);
            }
        });
        if (!handled) {
            // Nothing of the press goes on behind the error box: no auto-repeat, no drag.
            static_cast<ScrollBarWidget&>(Bar(*this)).StopPress();
        }
    });
}

void TScrollBar::SetKind(TScrollBarKind kind) {
    kind_ = kind;
    Bar(*this).setOrientation(kind == sbHorizontal ? Qt::Horizontal : Qt::Vertical);
}

int TScrollBar::Min() const {
    return Bar(*this).minimum();
}

void TScrollBar::SetMin(int min) {
    Bar(*this).setMinimum(min);
}

void TScrollBar::SetMax(int max) {
    max_ = max;
    UpdateRange();
}

int TScrollBar::Position() const {
    return Bar(*this).value();
}

void TScrollBar::SetPosition(int position) {
    Bar(*this).setValue(position);
}

int TScrollBar::SmallChange() const {
    return Bar(*this).singleStep();
}

void TScrollBar::SetSmallChange(int change) {
    Bar(*this).setSingleStep(change);
}

int TScrollBar::LargeChange() const {
    return Bar(*this).pageStep();
}

void TScrollBar::SetLargeChange(int change) {
    Bar(*this).setPageStep(change);
}

void TScrollBar::SetPageSize(int pageSize) {
    pageSize_ = pageSize;
    UpdateRange();
}

void TScrollBar::UpdateRange() {
    QScrollBar& bar = Bar(*this);
    bar.setRange(bar.minimum(), pageSize_ > 0 ? max_ - pageSize_ + 1 : max_);
}

} // namespace ui
