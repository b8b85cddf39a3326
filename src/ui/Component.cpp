#include "Component.h"

#include "Widgets_p.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <array>

namespace ui {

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

TComponent::TComponent(TComponent* owner) : owner_(owner) {
    if (owner_ != nullptr) {
        owner_->components_.push_back(this);
    }
}

TComponent::~TComponent() {
    DestroyComponents();
    if (owner_ != nullptr) {
        std::erase(owner_->components_, this);
    }
}

TComponent* TComponent::FindComponent(const String& name) const {
    for (TComponent* component : components_) {
        if (component->name_ == name) {
            return component;
        }
    }
    return nullptr;
}

void TComponent::DestroyComponents() {
    // Each one takes itself off the list as it goes.
    while (!components_.empty()) {
        delete components_.back();
    }
}

TControl::TControl(TComponent* owner, QWidget* widget, TColor color)
    : TComponent(owner), widget_(widget), color_(color) {}

TControl::~TControl() {
    DestroyComponents();
    if (parent_ != nullptr) {
        std::erase(parent_->controls_, this);
    }
    delete widget_;
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) {
        return;
    }
    if (parent_ != nullptr) {
        std::erase(parent_->controls_, this);
    }
    parent_ = parent;
    widget_->setParent(parent_ != nullptr ? parent_->Handle() : nullptr);
    if (parent_ != nullptr) {
        parent_->controls_.push_back(this);
        widget_->setVisible(visible_);
    }
}

int TControl::Left() const {
    return widget_->x();
}

int TControl::Top() const {
    return widget_->y();
}

int TControl::Width() const {
    return widget_->width();
}

int TControl::Height() const {
    return widget_->height();
}

void TControl::SetBounds(int left, int top, int width, int height) {
    const QSize before = widget_->size();
    widget_->setGeometry(left, top, std::max(width, 0), std::max(height, 0));
    if (widget_->size() != before) {
        Resized();
    }
}

TRect TControl::BoundsRect() const {
    return TRect(Left(), Top(), Left() + Width(), Top() + Height());
}

int TControl::ClientWidth() const {
    return widget_->width();
}

int TControl::ClientHeight() const {
    return widget_->height();
}

void TControl::SetAlign(TAlign align) {
    align_ = align;
    if (parent_ != nullptr) {
        parent_->AlignControls();
    }
}

bool TControl::Visible() const {
    // A window is visible when it is shown; a control inside one when it is not hidden.
    return widget_->isWindow() ? widget_->isVisible() : visible_;
}

void TControl::SetVisible(bool visible) {
    visible_ = visible;
    if (parent_ != nullptr) {
        widget_->setVisible(visible);
        parent_->AlignControls();
    }
}

void TControl::SetColor(TColor color) {
    color_ = color;
    ApplyColor();
}

void TControl::ApplyColor() {
    SetPaletteColor(*widget_, QPalette::Window, color_);
    widget_->setAutoFillBackground(true);
}

TWinControl::TWinControl(TComponent* owner, QWidget* widget, TColor color, bool tabStop)
    : TControl(owner, widget, color), tabStop_(tabStop) {
    if (!tabStop_) {
        widget->setFocusPolicy(Qt::NoFocus);
    }
}

TWinControl::~TWinControl() {
    // A container takes its children with it, whoever owns them.
    while (!controls_.empty()) {
        delete controls_.back();
    }
}

void TWinControl::SetTabStop(bool tabStop) {
    tabStop_ = tabStop;
    QWidget& widget = *Handle();
    if (tabStop) {
        widget.setFocusPolicy(Qt::StrongFocus);
    } else {
        widget.setFocusPolicy(Qt::FocusPolicy(widget.focusPolicy() & ~Qt::TabFocus));
    }
}

bool TWinControl::Focused() const {
    return Handle()->hasFocus();
}

void TWinControl::SetFocus() {
    Handle()->setFocus(Qt::OtherFocusReason);
}

TRect TWinControl::AlignRect() const {
    return TRect(0, 0, ClientWidth(), ClientHeight());
}

namespace {

int dockingPauses = 0;

} // namespace

DockingPause::DockingPause() {
    ++dockingPauses;
}

DockingPause::~DockingPause() {
    --dockingPauses;
}

bool DockingPause::Active() {
    return dockingPauses > 0;
}

namespace {

// The position that orders controls docked on one side: the edge nearest that side first.
int SideKey(const TControl& control) {
    switch (control.Align()) {
    case alTop:
        return control.Top();
    case alBottom:
        return -(control.Top() + control.Height());
    case alLeft:
        return control.Left();
    case alRight:
        return -(control.Left() + control.Width());
    default:
        return 0;
    }
}

} // namespace

void TWinControl::AlignControls() {
    if (DockingPause::Active()) {
        return;
    }
    TRect rect = AlignRect();
    constexpr std::array sides = {alTop, alBottom, alLeft, alRight, alClient};
    for (const TAlign side : sides) {
        std::vector<TControl*> docked;
        for (TControl* control : controls_) {
            if (control->Align() == side && control->Visible()) {
                docked.push_back(control);
            }
        }
        std::stable_sort(docked.begin(), docked.end(), [](const TControl* a, const TControl* b) {
            return SideKey(*a) < SideKey(*b);
        });
        for (TControl* control : docked) {
            const int width = control->Width();
            const int height = control->Height();
            switch (side) {
            // What is left never goes below nothing: controls that do not fit get no room,
            // however many there are.
            case alTop:
                control->SetBounds(rect.Left, rect.Top, rect.Width(), height);
                rect.Top = std::min(rect.Top + height, rect.Bottom);
                break;
            case alBottom:
                control->SetBounds(rect.Left, rect.Bottom - height, rect.Width(), height);
                rect.Bottom = std::max(rect.Bottom - height, rect.Top);
                break;
            case alLeft:
                control->SetBounds(rect.Left, rect.Top, width, rect.Height());
                rect.Left = std::min(rect.Left + width, rect.Right);
                break;
            case alRight:
                control->SetBounds(rect.Right - width, rect.Top, width, rect.Height());
                rect.Right = std::max(rect.Right - width, rect.Left);
                break;
            default:
                control->SetBounds(rect.Left, rect.Top, rect.Width(), rect.Height());
                break;
            }
        }
    }
}

std::vector<TWinControl*> TWinControl::TabSequence() const {
    std::vector<TWinControl*> sequence;
    AppendTabSequence(sequence);
    return sequence;
}

void TWinControl::AppendTabSequence(std::vector<TWinControl*>& sequence) const {
    std::vector<TWinControl*> children;
    for (TControl* control : controls_) {
        if (auto* child = dynamic_cast<TWinControl*>(control)) {
            children.push_back(child);
        }
    }
    std::stable_sort(
        children.begin(), children.end(),
        [](const TWinControl* a, const TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
    for (TWinControl* child : children) {
        if (child->TabStop() && child->Visible()) {
            sequence.push_back(child);
        }
        child->AppendTabSequence(sequence);
    }
}

} // namespace ui
