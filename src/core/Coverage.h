// Lines of one colour collected as coverage bits and painted onto the buffer in one pass.
//
// A redraw of a large figure paints every pixel of the surface many times over with the same
// pen. Only the last colour of each pixel counts, and with one colour that is simply "covered or
// not". So the lines are first marked in bit masks, a whole run of a line at a time, and the
// covered pixels are written once when the picture is needed. See Coverage.cpp for how.
#pragma once

#include "Geometry.h"
#include "Raster.h"

#include <cstdint>
#include <memory>

namespace core {

class LineCoverage {
public:
    LineCoverage();
    ~LineCoverage();
    LineCoverage(const LineCoverage&) = delete;
    LineCoverage& operator=(const LineCoverage&) = delete;

    // Sizes the masks for a buffer of width x height and forgets every line. Throws
    // std::bad_alloc when the masks cannot be had; the coverage is then empty and unsized.
    void Reset(int width, int height);
    bool Fits(int width, int height) const;
    // No line has been added since the last Reset, PaintOnto or Discard.
    bool Empty() const;

    // Marks the pixels DrawLine(buffer, from, to, ...) paints on a buffer of the coverage's size.
    void Add(Point from, Point to);

    // Writes `pixel` to every covered pixel of `buffer` (of the coverage's size), leaves every
    // other pixel as it is, and empties the coverage. The buffer ends exactly as if each added
    // line had been drawn onto it with DrawLine in turn.
    void PaintOnto(const PixelBuffer& buffer, std::uint32_t pixel);

    // Forgets every line without painting.
    void Discard();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace core
