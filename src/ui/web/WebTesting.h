// What the web backend shows its window tests (tests/window/web): the parts of a scroll bar, the
// event records, and the loop's turns, none of which a program needs.
#pragma once

#include "BasicControls.h"
#include "Form.h"
#include "Image.h"
#include "Web_p.h"

namespace ui::web {

// Where a scroll bar's parts are, along it: the arrows at both ends, the thumb between.
struct ScrollBarPlace {
    int length = 0;
    int thickness = 0;
    int arrow = 0;
    int thumbStart = 0;
    int thumbLength = 0;
};
ScrollBarPlace PlaceOfScrollBar(const TScrollBar& bar);

// The client area a form was given before it showed (by its layout), in place of the page's.
TRect DesignedClient(const TForm& form);

// The element of a control, as the page's QuorvelWeb.elements holds it.
inline int ElementOf(const TControl& control) {
    return dynamic_cast<const WebPeer&>(control.Peer()).Element();
}

} // namespace ui::web
