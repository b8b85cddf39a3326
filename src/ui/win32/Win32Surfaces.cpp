// The backend's own painted windows: the panel (its colour, bevels and centred caption) and the
// image (its picture's pixels, straight from the core's buffer), with the mouse rules they keep
// and the pacing of the image's frames while input keeps arriving.
#include "Win32Application.h"
#include "Win32_p.h"

#include "Image.h"
#include "Panel.h"
#include "Raster.h"

#include <ole2.h>
#include <oleacc.h>
#include <windowsx.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace ui::win32 {

namespace {

TShiftState ShiftOf(WPARAM keys) {
    TShiftState shift = 0;
    if ((keys & MK_SHIFT) != 0) {
        shift |= ssShift;
    }
    if (GetKeyState(VK_MENU) < 0) {
        shift |= ssAlt;
    }
    if ((keys & MK_CONTROL) != 0) {
        shift |= ssCtrl;
    }
    if ((keys & MK_LBUTTON) != 0) {
        shift |= ssLeft;
    }
    if ((keys & MK_RBUTTON) != 0) {
        shift |= ssRight;
    }
    if ((keys & MK_MBUTTON) != 0) {
        shift |= ssMiddle;
    }
    return shift;
}

// A left press holds the mouse until its release, as the system's own controls do, so the
// release comes to the pressed window wherever the pointer is, and goes nowhere else.
void HoldMouseFromLeftPress(HWND window, UINT message) {
    if (message == WM_LBUTTONDOWN) {
        SetCapture(window);
    } else if (GetCapture() == window) {
        ReleaseCapture();
    }
}

// A window of the backend's own class, which paints every pixel of what is exposed itself, also
// into another device context when asked (WM_PRINTCLIENT, as PrintWindow asks).
class PaintedWindow : public WindowPeer {
public:
    void SetAccessibleText(const String& name, const String& description) override {
        WindowPeer::SetAccessibleText(name, description);
        NameForScreenReaders(name);
    }

    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            Painting();
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window_, &paint);
            Paint(dc, paint.rcPaint);
            EndPaint(window_, &paint);
            return 0;
        }
        case WM_PRINTCLIENT: {
            RECT client{};
            GetClientRect(window_, &client);
            Paint(reinterpret_cast<HDC>(wParam), client);
            return 0;
        }
        default:
            return WindowPeer::HandleMessage(message, wParam, lParam);
        }
    }

protected:
    // A frame of the window's own begins.
    virtual void Painting() {}
    virtual void Paint(HDC dc, const RECT& exposed) = 0;
};

class Win32Panel final : public PaintedWindow {
public:
    explicit Win32Panel(TPanel& panel) : panel_(panel) {
        Create(0, kPanelClass, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS);
    }

    TColor Background() const override { return panel_.Color(); }

    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        case WM_SETFONT:
            font_ = reinterpret_cast<HFONT>(wParam);
            if (LOWORD(lParam) != 0) {
                Invalidate();
            }
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(font_);
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
            HoldMouseFromLeftPress(window_, message);
            return 0;
        default:
            return PaintedWindow::HandleMessage(message, wParam, lParam);
        }
    }

private:
    // The whole panel; the window system clips it to what is exposed, and its children out.
    void Paint(HDC dc, const RECT&) override {
        const RECT area = PaintFrame(dc);
        const String caption = panel_.Caption();
        if (caption.empty()) {
            return;
        }
        const std::wstring text = Widen(caption);
        RECT textArea = area;
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, TextColorOf(window_));
        HGDIOBJ previous =
            SelectObject(dc, font_ != nullptr ? font_ : GetStockObject(DEFAULT_GUI_FONT));
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &textArea,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, previous);
    }

    // All of the panel shows through a clear child: its caption too, where the child is clear.
    void PaintBackground(HDC dc) override { Paint(dc, RECT{}); }

    // The colour and the bevels; returns the area inside the bevels.
    RECT PaintFrame(HDC dc) {
        RECT area{};
        GetClientRect(window_, &area);
        FillRect(dc, &area, background_.Get(panel_.Color()));
        const int line = ToDevice(1, Dpi());
        const auto bevel = [&](TBevelCut cut) {
            if (cut == bvNone) {
                return;
            }
            HBRUSH light = GetSysColorBrush(COLOR_BTNHIGHLIGHT);
            HBRUSH dark = GetSysColorBrush(COLOR_BTNSHADOW);
            HBRUSH topLeft = cut == bvRaised ? light : dark;
            HBRUSH bottomRight = cut == bvRaised ? dark : light;
            const RECT top{area.left, area.top, area.right, area.top + line};
            const RECT left{area.left, area.top, area.left + line, area.bottom};
            const RECT bottom{area.left, area.bottom - line, area.right, area.bottom};
            const RECT right{area.right - line, area.top, area.right, area.bottom};
            FillRect(dc, &top, topLeft);
            FillRect(dc, &left, topLeft);
            FillRect(dc, &bottom, bottomRight);
            FillRect(dc, &right, bottomRight);
            InflateRect(&area, -line, -line);
        };
        bevel(panel_.BevelOuter());
        bevel(panel_.BevelInner());
        return area;
    }

    TPanel& panel_;
    Brush background_;
    HFONT font_ = nullptr;
};

// ---- The image ----
//
// A changed picture invalidates the image; Windows sends WM_PAINT only once no input is waiting.
// The layer's frame pacing paints it before input instead (UpdateWindow) when input keeps coming.

int& CachedRefreshRate() {
    static int hertz = 0;
    return hertz;
}

// The display's refresh interval: its monitor's refresh rate, else 60 Hz.
std::chrono::steady_clock::duration RefreshInterval(HWND window) {
    int& hertz = CachedRefreshRate();
    if (hertz == 0) {
        hertz = 60;
        MONITORINFOEXW monitor{};
        monitor.cbSize = sizeof monitor;
        DEVMODEW mode{};
        mode.dmSize = sizeof mode;
        if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor) &&
            EnumDisplaySettingsW(monitor.szDevice, ENUM_CURRENT_SETTINGS, &mode) &&
            mode.dmDisplayFrequency > 1) {
            hertz = static_cast<int>(mode.dmDisplayFrequency);
        }
    }
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1.0 / hertz));
}

class Win32Image final : public PaintedWindow, public backend::ImagePeer {
public:
    explicit Win32Image(TImage& image) : image_(image) {
        Create(0, kImageClass, WS_CHILD | WS_VISIBLE);
    }

    TColor Background() const override { return image_.Color(); }

    // A picture, to screen readers; its name and description say what it shows.
    long AccessibleRole() const override { return ROLE_SYSTEM_GRAPHIC; }

    void PictureChanged() override {
        if (window_ != nullptr) {
            InvalidateRect(window_, nullptr, FALSE);
        }
    }

    void PaintNow() override {
        if (window_ == nullptr) {
            // The window went with its form: nothing is left to show.
            backend::report::ImagePainted(image_);
            return;
        }
        // Paints the invalid part now, before the input that waits.
        UpdateWindow(window_);
    }

    std::chrono::steady_clock::duration RefreshInterval() const override {
        return win32::RefreshInterval(window_);
    }

    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        case WM_LBUTTONDOWN:
            HoldMouseFromLeftPress(window_, message);
            return 0;
        case WM_LBUTTONUP:
            HoldMouseFromLeftPress(window_, message);
            Released(mbLeft, wParam, lParam);
            return 0;
        case WM_RBUTTONUP:
        case WM_MBUTTONUP: {
            // Not held: these count only over the image (they come here from outside it while
            // a left press holds the mouse).
            RECT client{};
            GetClientRect(window_, &client);
            const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            if (PtInRect(&client, point)) {
                Released(message == WM_RBUTTONUP ? mbRight : mbMiddle, wParam, lParam);
            }
            return 0;
        }
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            return 0;
        case WM_SIZE:
            // The parent shows through beside the picture, and what it shows there moves as it
            // changes size with the image (a panel's caption stays in its middle): all of the
            // image beside the picture paints again. The picture itself stays where it is.
            InvalidateBesideThePicture();
            return PaintedWindow::HandleMessage(message, wParam, lParam);
        default:
            return PaintedWindow::HandleMessage(message, wParam, lParam);
        }
    }

private:
    void InvalidateBesideThePicture() {
        RECT client{};
        GetClientRect(window_, &client);
        HRGN beside = CreateRectRgnIndirect(&client);
        if (beside == nullptr) {
            InvalidateRect(window_, nullptr, FALSE);
            return;
        }
        const RECT place = PicturePlace();
        if (!IsRectEmpty(&place) && !image_.Stretch() && !image_.Center()) {
            HRGN picture = CreateRectRgnIndirect(&place);
            if (picture != nullptr) {
                CombineRgn(beside, beside, picture, RGN_DIFF);
                DeleteObject(picture);
            }
        }
        InvalidateRgn(window_, beside, FALSE);
        DeleteObject(beside);
    }

    // The device rectangle the picture covers; empty without one.
    RECT PicturePlace() {
        TPicture& picture = *image_.Picture();
        if (!picture.HasBitmap()) {
            return RECT{};
        }
        const core::PixelBuffer pixels = picture.Bitmap()->Pixels();
        if (pixels.width <= 0 || pixels.height <= 0 || pixels.pixels == nullptr) {
            return RECT{};
        }
        return PlaceOf(pixels);
    }

    void Painting() override { backend::report::ImagePainted(image_); }

    void Released(TMouseButton button, WPARAM keys, LPARAM lParam) {
        // Signed: a held release left of or above the image has negative coordinates. Device
        // pixels count from the form's corner, as the image's place does.
        const int dpi = Dpi();
        const TPoint origin = LayerOrigin(window_);
        const int x = FromDevice(ToDevice(origin.x, dpi) + GET_X_LPARAM(lParam), dpi) - origin.x;
        const int y = FromDevice(ToDevice(origin.y, dpi) + GET_Y_LPARAM(lParam), dpi) - origin.y;
        backend::report::ImageReleased(image_, button, ShiftOf(keys), x, y);
    }

    void Paint(HDC dc, const RECT& exposed) override {
        RECT covered{};
        TPicture& picture = *image_.Picture();
        if (picture.HasBitmap()) {
            const core::PixelBuffer pixels = picture.Bitmap()->Pixels();
            if (pixels.width > 0 && pixels.height > 0 && pixels.pixels != nullptr) {
                covered = PaintPixels(dc, exposed, pixels);
            }
        }
        PaintParentAround(dc, exposed, covered);
    }

    // Shows the core's pixel buffer itself: the buffer's rows of 0xFFRRGGBB pixels are a
    // top-down 32-bit BI_RGB device-independent bitmap as they stand (GDI ignores the top byte),
    // so GDI reads them where the canvas drew them, with no copy in between. At 96 dots per inch
    // each pixel is one device pixel (SetDIBitsToDevice, only the exposed part). At another scale
    // each device pixel shows the layer pixel that a click on it lands on (FromDevice, as in
    // Released): the exposed part is filled that way into a scratch buffer, whole pixels with no
    // blending, and shown 1:1. GDI's own stretching would choose its source pixels by a rounding
    // of its own, and a click would then land beside the pixel drawn under the pointer.
    // Returns the device rectangle the picture covers.
    RECT PaintPixels(HDC dc, const RECT& exposed, const core::PixelBuffer& pixels) {
        const int dpi = Dpi();
        const TPoint origin = LayerOrigin(window_);
        const RECT place = PlaceOf(pixels);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = static_cast<LONG>(pixels.stride);
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        const bool oneToOne =
            place.right - place.left == pixels.width && place.bottom - place.top == pixels.height;
        if (oneToOne) {
            RECT shown{};
            if (!IntersectRect(&shown, &exposed, &place)) {
                return place;
            }
            // Just the exposed rows, from the first one on: a bitmap of exactly those rows, so
            // its first row is the first one shown whichever way GDI counts them.
            const int rows = shown.bottom - shown.top;
            info.bmiHeader.biHeight = -rows;
            SetDIBitsToDevice(
                dc, shown.left, shown.top, static_cast<DWORD>(shown.right - shown.left),
                static_cast<DWORD>(rows), shown.left - place.left, 0, 0, static_cast<UINT>(rows),
                pixels.Row(shown.top - place.top), &info, DIB_RGB_COLORS);
        } else if (image_.Stretch()) {
            info.bmiHeader.biHeight = -pixels.height;
            const int previousMode = SetStretchBltMode(dc, COLORONCOLOR);
            StretchDIBits(dc, place.left, place.top, place.right - place.left,
                          place.bottom - place.top, 0, 0, pixels.width, pixels.height,
                          pixels.pixels, &info, DIB_RGB_COLORS, SRCCOPY);
            SetStretchBltMode(dc, previousMode);
        } else {
            PaintScaled(dc, exposed, place, pixels, origin, dpi);
        }
        return place;
    }

    // Where a picture of these pixels shows, in device pixels of the window.
    RECT PlaceOf(const core::PixelBuffer& pixels) {
        const int dpi = Dpi();
        RECT client{};
        GetClientRect(window_, &client);
        // From the form's corner, as every place is: the picture ends where the layer's pixels do.
        const TPoint origin = LayerOrigin(window_);
        RECT place{0, 0, ToDevice(origin.x + pixels.width, dpi) - ToDevice(origin.x, dpi),
                   ToDevice(origin.y + pixels.height, dpi) - ToDevice(origin.y, dpi)};
        if (image_.Stretch()) {
            place = client;
        } else if (image_.Center()) {
            OffsetRect(&place, (client.right - place.right) / 2,
                       (client.bottom - place.bottom) / 2);
        }
        return place;
    }

    // The exposed part of a picture at place, each device pixel the layer pixel a click there
    // lands on. Device pixels count from the form's corner, as the image's place does.
    void PaintScaled(HDC dc, const RECT& exposed, const RECT& place,
                     const core::PixelBuffer& pixels, TPoint origin, int dpi) {
        RECT shown{};
        if (!IntersectRect(&shown, &exposed, &place)) {
            return;
        }
        const int width = shown.right - shown.left;
        const int height = shown.bottom - shown.top;
        const int deviceLeft = ToDevice(origin.x, dpi) - place.left;
        const int deviceTop = ToDevice(origin.y, dpi) - place.top;
        columns_.resize(static_cast<std::size_t>(width));
        for (int x = 0; x < width; ++x) {
            const int column = FromDevice(deviceLeft + shown.left + x, dpi) - origin.x;
            columns_[static_cast<std::size_t>(x)] = std::clamp(column, 0, pixels.width - 1);
        }
        scratch_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y) {
            const int row = std::clamp(FromDevice(deviceTop + shown.top + y, dpi) - origin.y, 0,
                                       pixels.height - 1);
            const std::uint32_t* from = pixels.Row(row);
            std::uint32_t* to = scratch_.data() + static_cast<std::size_t>(y) * width;
            for (int x = 0; x < width; ++x) {
                to[x] = from[columns_[static_cast<std::size_t>(x)]];
            }
        }
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        SetDIBitsToDevice(dc, shown.left, shown.top, static_cast<DWORD>(width),
                          static_cast<DWORD>(height), 0, 0, 0, static_cast<UINT>(height),
                          scratch_.data(), &info, DIB_RGB_COLORS);
    }

    // Where the picture does not reach, the image is clear: its parent shows through there as
    // it paints itself (a panel's colour, bevels and caption).
    void PaintParentAround(HDC dc, const RECT& exposed, const RECT& covered) {
        RECT inside{};
        if (IntersectRect(&inside, &exposed, &covered) && EqualRect(&inside, &exposed)) {
            return;
        }
        HWND parentWindow = GetParent(window_);
        WindowPeer* parent = FromWindow(parentWindow);
        if (parent == nullptr) {
            return;
        }
        const int saved = SaveDC(dc);
        if (!IsRectEmpty(&covered)) {
            ExcludeClipRect(dc, covered.left, covered.top, covered.right, covered.bottom);
        }
        POINT origin{0, 0};
        MapWindowPoints(window_, parentWindow, &origin, 1);
        OffsetViewportOrgEx(dc, -origin.x, -origin.y, nullptr);
        parent->PaintBackground(dc);
        RestoreDC(dc, saved);
    }

    TImage& image_;
    // The scaled picture's exposed part, and the layer column of each of its device columns:
    // kept from one paint to the next, so a frame allocates nothing once the first has.
    std::vector<std::uint32_t> scratch_;
    std::vector<int> columns_;
};

} // namespace

void ForgetRefreshRate() {
    CachedRefreshRate() = 0;
}

} // namespace ui::win32

namespace ui::backend {

std::unique_ptr<ControlPeer> MakePanelPeer(TPanel& panel) {
    return std::make_unique<win32::Win32Panel>(panel);
}

std::unique_ptr<ImagePeer> MakeImagePeer(TImage& image) {
    return std::make_unique<win32::Win32Image>(image);
}

} // namespace ui::backend
