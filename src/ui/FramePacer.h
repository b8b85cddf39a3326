// Frames while input keeps arriving, for every backend.
//
// A changed picture asks the window system for a repaint, which it makes once no input waits.
// When each input event takes longer to handle than the next one takes to come (a scroll-bar
// step on a large figure while a key repeats), that moment never comes: the picture would stand
// still while the key is held and jump once it is let go. So before input is handled, every
// image whose picture changed since it last painted paints at once, if that last frame is a
// display refresh old. The handler that changed the picture has finished by then, so what shows
// is a whole figure; the input still runs afterwards, in order, and at most one frame is spent
// per refresh however fast the input comes.
#pragma once

#include <chrono>
#include <functional>

namespace ui {

namespace backend {
class ImagePeer;
}

// The clock the frames are timed by. Tests put their own in its place; an empty one brings the
// steady clock back. Returns the clock replaced.
using FrameClock = std::function<std::chrono::steady_clock::time_point()>;
FrameClock SetFrameClock(FrameClock clock);

namespace frames {

// An image's peer is made, or goes.
void Added(backend::ImagePeer& image);
void Removed(backend::ImagePeer& image);
// Its picture changed: the peer is asked once to repaint on a later turn of the event loop,
// however often the picture changes until then.
void Changed(backend::ImagePeer& image);
// It painted: it waits no more, and its last frame is now.
void Painted(backend::ImagePeer& image);
// Input is about to be handled: the waiting images whose last frame is a refresh old paint now.
void BeforeInput();

} // namespace frames
} // namespace ui
