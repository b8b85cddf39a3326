#include "FramePacer.h"

#include "Peers.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace ui {

namespace {

FrameClock& CurrentClock() {
    static FrameClock clock;
    return clock;
}

std::chrono::steady_clock::time_point Now() {
    const FrameClock& clock = CurrentClock();
    return clock ? clock() : std::chrono::steady_clock::now();
}

struct Frames {
    backend::ImagePeer* image;
    std::chrono::steady_clock::time_point last{};
    bool waiting = false;
};

// A program has an image or two: a list is enough.
std::vector<Frames>& Images() {
    static std::vector<Frames> images;
    return images;
}

Frames* Find(const backend::ImagePeer& image) {
    auto& images = Images();
    const auto found = std::find_if(images.begin(), images.end(),
                                    [&](const Frames& frames) { return frames.image == &image; });
    return found != images.end() ? &*found : nullptr;
}

} // namespace

FrameClock SetFrameClock(FrameClock clock) {
    return std::exchange(CurrentClock(), std::move(clock));
}

namespace frames {

void Added(backend::ImagePeer& image) {
    Images().push_back(Frames{&image});
}

void Removed(backend::ImagePeer& image) {
    std::erase_if(Images(), [&](const Frames& frames) { return frames.image == &image; });
}

void Changed(backend::ImagePeer& image) {
    Frames* frames = Find(image);
    if (frames == nullptr || frames->waiting) {
        return;
    }
    frames->waiting = true;
    image.PictureChanged();
}

void Painted(backend::ImagePeer& image) {
    if (Frames* frames = Find(image)) {
        frames->waiting = false;
        frames->last = Now();
    }
}

void BeforeInput() {
    // The images to paint first: painting one reports back and changes the list.
    std::vector<backend::ImagePeer*> due;
    const auto now = Now();
    for (const Frames& frames : Images()) {
        if (frames.waiting && now - frames.last >= frames.image->RefreshInterval()) {
            due.push_back(frames.image);
        }
    }
    for (backend::ImagePeer* image : due) {
        // It may have gone meanwhile, with a window a paint closed.
        if (Find(*image) != nullptr) {
            image->PaintNow();
        }
    }
}

} // namespace frames
} // namespace ui
