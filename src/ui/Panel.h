// A panel: a container with bevels and a caption.
#pragma once

#include "Component.h"
#include "Text.h"

namespace ui {

enum TBevelCut { bvNone, bvLowered, bvRaised };

// A container with an optional 1-pixel bevel outside and inside, a colour and a caption centred
// in it.
class TPanel : public TWinControl {
public:
    explicit TPanel(TComponent* owner);

    String Caption() const { return caption_; }
    void SetCaption(const String& caption);
    TBevelCut BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TBevelCut bevel);
    TBevelCut BevelInner() const { return bevelInner_; }
    void SetBevelInner(TBevelCut bevel);

protected:
    TRect AlignRect() const override;
    String AccessibleCaption() const override { return caption_; }

private:
    String caption_;
    TBevelCut bevelOuter_ = bvRaised;
    TBevelCut bevelInner_ = bvNone;
};

} // namespace ui
