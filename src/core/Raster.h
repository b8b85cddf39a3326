// Filling and line drawing on a plain 32-bit pixel buffer: the raster under the canvas, with no
// window-system type in sight, so it builds and is tested on every target.
#pragma once

#include "Geometry.h"

#include <cstddef>
#include <cstdint>

namespace core {

// Borrowed pixels: `height` rows of `width` 32-bit pixels, row r starting at pixels + r * stride.
// An empty buffer (width or height 0) has nothing to paint and may have null pixels.
struct PixelBuffer {
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0; // in pixels, >= width

    std::uint32_t* Row(int y) const { return pixels + y * stride; }
};

// Paints [left, right) x [top, bottom), clipped to the buffer. An empty or inverted rectangle
// paints nothing.
void FillRect(const PixelBuffer& buffer, int left, int top, int right, int bottom,
              std::uint32_t pixel);

// Paints the line from `from` toward `to`, leaving `to` itself unpainted; clipped to the buffer.
//
// The line paints max(|dx|, |dy|) pixels, one per step along its major axis (x when
// |dx| >= |dy|), each the pixel whose minor coordinate is nearest the ideal line at that step.
// When the ideal line passes exactly half-way between two pixels, the tie goes to the smaller
// coordinate (left, or up), whichever way the line runs, so a line and its reverse agree on every
// pixel they share. A clipped line paints exactly the in-bounds pixels of the unclipped one, and
// only its visible steps are walked.
// Each row of a mostly horizontal line is painted as one run.
void DrawLine(const PixelBuffer& buffer, Point from, Point to, std::uint32_t pixel);

// The same pixels as DrawLine, walked one step at a time: the plain statement of the rule that
// the run-based drawing is held to.
void DrawLinePixelByPixel(const PixelBuffer& buffer, Point from, Point to, std::uint32_t pixel);

} // namespace core
