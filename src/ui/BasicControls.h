// The standard controls: button, edit box, list box and scroll bar.
#pragma once

#include "Component.h"
#include "Strings.h"

#include <memory>

namespace ui {

namespace backend {
class ButtonPeer;
class EditPeer;
class ListBoxPeer;
class ScrollBarPeer;
struct Reporter;
} // namespace backend

// A push button.
class TButton : public TWinControl {
public:
    explicit TButton(TComponent* owner);

    String Caption() const;
    void SetCaption(const String& caption);
    // Raises OnClick inside the event guard, as a click of the user does.
    void Click();

    TNotifyEvent OnClick;

protected:
    String AccessibleCaption() const override { return Caption(); }

private:
    friend struct backend::Reporter;
    TButton(TComponent* owner, backend::ButtonPeer* peer);
    void RaiseClick();

    backend::ButtonPeer& peer_;
};

// A single-line text box.
class TEdit : public TWinControl {
public:
    explicit TEdit(TComponent* owner);

    String Text() const;
    void SetText(const String& text);

private:
    TEdit(TComponent* owner, backend::EditPeer* peer);

    backend::EditPeer& peer_;
};

// A list of texts. Its items are the only store of them; the view reads them where they are. The
// list box tells its peer how many there are in batches: at once when the list has fewer than the
// peer knows of, since the peer must never read one that is gone, and once per turn of the event
// loop when it has as many or more, however many came, so appending a million costs little more
// than storing them.
class TListBox : public TWinControl {
public:
    explicit TListBox(TComponent* owner);
    ~TListBox() override;

    TStrings* Items() { return items_.get(); }
    const TStrings* Items() const { return items_.get(); }
    void Clear() { items_->Clear(); }
    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int height);

private:
    TListBox(TComponent* owner, backend::ListBoxPeer* peer);
    // After every change of the items.
    void ItemsChanged();
    void TellCount(int count);

    // The peer, which the base holds, reads them while they have items.
    std::unique_ptr<TStrings> items_;
    backend::ListBoxPeer& peer_;
    int itemHeight_ = 13;
    // How many items the peer was last told of: it reads those and no others.
    int told_ = 0;
    // Whether the count is to be told on the next turn of the event loop.
    bool tellPosted_ = false;
    // A posted telling runs only while this lives, that is while the list box does.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

enum TScrollBarKind { sbHorizontal, sbVertical };

// A scroll bar that picks a whole number between Min and Max. OnChange follows every change of
// the position: thumb drags, clicks on the arrows and the track, the keys, and SetPosition.
class TScrollBar : public TWinControl {
public:
    explicit TScrollBar(TComponent* owner);

    TScrollBarKind Kind() const { return kind_; }
    void SetKind(TScrollBarKind kind);
    int Min() const { return min_; }
    void SetMin(int min);
    int Max() const { return max_; }
    void SetMax(int max);
    int Position() const;
    void SetPosition(int position);
    // Arrow clicks and arrow keys move by SmallChange, track clicks and page keys by LargeChange.
    int SmallChange() const { return smallChange_; }
    void SetSmallChange(int change);
    int LargeChange() const { return largeChange_; }
    void SetLargeChange(int change);
    // The share of the range the thumb stands for; a page size p above 0 makes the last
    // position Max - p + 1.
    int PageSize() const { return pageSize_; }
    void SetPageSize(int pageSize);

    TNotifyEvent OnChange;

private:
    friend struct backend::Reporter;
    TScrollBar(TComponent* owner, backend::ScrollBarPeer* peer);
    // The position changed, by the user or by SetPosition: raises OnChange.
    void Changed();
    void UpdateRange();

    backend::ScrollBarPeer& peer_;
    TScrollBarKind kind_ = sbHorizontal;
    int min_ = 0;
    int max_ = 100;
    int smallChange_ = 1;
    int largeChange_ = 1;
    int pageSize_ = 0;
};

} // namespace ui
