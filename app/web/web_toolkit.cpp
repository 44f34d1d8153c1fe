// The Toolkit in a web page. The window is the page's main element, built by page.js and laid
// out by the page; the program's thread is the page's, so every event handler runs while the
// loop sleeps, and hands its event to the queue through polyhedra_raise. The sleep is the
// page's: it lasts while the visitor has paused the animation or the page is hidden, and then
// nothing is drawn, but for a slider event: paused, the loop still takes it, and the picture
// of the angles read from the sliders is shown. A canvas whose size changes while paused is
// drawn again from the solid as it stands (polyhedra_repaint). Failures are recorded here; the
// page shows the shell's one line through the standard error stream.

#include <emscripten.h>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/accessible_text.h"
#include "app/event_queue.h"
#include "app/layout.h"
#include "app/picture_canvas.h"
#include "app/toolkit.h"
#include "render/picture.h"

// page.js. The four that make something return 1 on success, 0 on failure.
extern "C" {
int32_t page_check_canvas();
int32_t page_open_window(const char* caption);
// The canvas and the sliders carry what assistive technology is told of them.
int32_t page_create_canvas(const char* name, const char* description);
// The device pixels of the canvas's box now: width, then height.
void page_canvas_size(int32_t* size);
int32_t page_create_slider(int32_t number, int32_t minimum, int32_t maximum, const char* axis,
                           const char* name, const char* description);
// 1 when a picture may be put now, 0 while the animation is paused or the page hidden; paused,
// a picture to be `shown` (of the angles just read from the sliders) may be put.
int32_t page_may_draw(int32_t shown);
// The picture, bytes R, G, B, A, of which the box left <= x < right, top <= y < bottom changed.
void page_put_picture(const uint32_t* rgba, int32_t width, int32_t height, int32_t left,
                      int32_t top, int32_t right, int32_t bottom);
int32_t page_slider_position(int32_t number);
void page_set_title(const char* text);
int32_t page_escape_held();
// Yields to the browser for `milliseconds`, or for as long as the loop is held; a sleep with
// a slider event `due` (taken, or waiting to be) is not held by a pause.
void page_sleep(int32_t milliseconds, int32_t due);
// Takes the window away; after a normal end the page says so and offers a restart.
void page_shut_down(int32_t ended);
}

namespace {

class WebToolkit;
WebToolkit* opened = nullptr;  // the open toolkit, for the page's event handlers

bool IsSlider(const Event& ev) {
    return ev.kind == Event::Kind::Control && ev.control >= 1 && ev.control <= SliderCount;
}

// A Picture shown with putImageData, which takes bytes R, G, B, A: what changed of each
// picture is converted from 0xFFRRGGBB into a buffer of its own, which so always holds the
// whole picture. Each picture is drawn at the largest scale that fits the canvas's box on the
// device, taken as the picture is begun.
class WebCanvas final : private CanvasPresenter {
public:
    DrawSurface& Surface() { return surface_; }
    // The next picture is one to be shown even while paused.
    void ShowNext() { showNext_ = true; }
    // Whether the last picture begun was drawn: the solid then stands as shown.
    bool ShowsCurrent() const { return showsCurrent_; }

private:
    // Nothing while the animation is paused or the page hidden.
    Picture* BeginPicture() override;
    bool Present(const PixelBox& box) override;

    PictureCanvas surface_{*this};
    Picture picture_;
    bool showNext_ = false;
    bool showsCurrent_ = false;
    std::vector<uint32_t> rgba_ = std::vector<uint32_t>(Picture::Bytes({}) / sizeof(Pixel));
};

Picture* WebCanvas::BeginPicture() {
    const bool shown = std::exchange(showNext_, false);
    showsCurrent_ = page_may_draw(shown ? 1 : 0) != 0;
    if (!showsCurrent_) return nullptr;
    std::array<int32_t, 2> box{};
    page_canvas_size(box.data());
    const PictureScale scale = PictureScale::Fitting(box[0], box[1]);
    if (!(scale == picture_.Scale())) {
        picture_ = Picture(scale);  // all changed
        rgba_.assign(Picture::Bytes(scale) / sizeof(Pixel), 0);
    }
    return &picture_;
}

bool WebCanvas::Present(const PixelBox& box) {
    if (box.Empty()) return true;
    const int32_t width = picture_.Width();
    const Pixel* from = picture_.Data();
    for (int32_t y = box.top; y < box.bottom; ++y) {
        for (size_t i = size_t(y) * width + box.left; i < size_t(y) * width + box.right; ++i) {
            const Pixel p = from[i];  // little-endian memory: 0xAABBGGRR reads as R, G, B, A
            rgba_[i] = (p & 0xFF00FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16;
        }
    }
    page_put_picture(rgba_.data(), width, picture_.Height(), box.left, box.top, box.right,
                     box.bottom);
    return true;
}

class WebToolkit final : public Toolkit {
public:
    ~WebToolkit() override { Release(); }

    // An event from the page's handlers.
    void Raise(const Event& ev);
    // The canvas changed size while no picture is coming: the one shown, drawn again at the
    // new size, when the solid still stands as it was drawn.
    void RepaintCanvas() {
        if (!canvas_ || !canvas_->ShowsCurrent()) return;
        canvas_->ShowNext();
        Repaint();
    }

private:
    bool BackendInitialise() override;
    // The stand-in for the accelerated subsystem: the 2D context the canvas draws with.
    bool BackendInitialiseAccelerated() override {
        return Check(page_check_canvas(), ToolkitFailure::CanvasContext);
    }
    // The page lays the window out: the size asked for is the picture's and the sliders'.
    bool BackendOpenWindow(int32_t, int32_t, const std::string& caption) override {
        return Check(page_open_window(caption.c_str()), ToolkitFailure::CannotOpenWindow);
    }
    // The page sizes the canvas: as wide as the window, 4 : 3.
    DrawSurface* BackendCreateCanvas(Rect where) override;
    bool BackendCreateSlider(int32_t number, Rect, int32_t minimum, int32_t maximum) override {
        const std::string axis(1, SliderAxis(number));
        return Check(page_create_slider(number, minimum, maximum, axis.c_str(),
                                        SliderName(number).c_str(), SliderDescription),
                     ToolkitFailure::CannotCreateSlider, std::to_string(number));
    }
    Event BackendPollEvent() override;
    // The picture after a read of the sliders shows their angles, paused or not.
    int32_t BackendSliderPosition(int32_t number) override {
        if (canvas_) canvas_->ShowNext();
        return page_slider_position(number);
    }
    void BackendSetWindowTitle(const std::string& text) override { page_set_title(text.c_str()); }
    bool BackendEscapeHeld() override { return page_escape_held() != 0; }
    // Yields to the browser: its timers, painting and event handlers run meanwhile.
    void BackendSleep(int32_t milliseconds) override {
        page_sleep(milliseconds, sliderTaken_ || slidersWaiting_ > 0 ? 1 : 0);
    }
    void BackendShutDown() override;

    bool Check(int32_t made, ToolkitFailure failure, std::string detail = {}) {
        return made != 0 || Fail(failure, std::move(detail));
    }
    void Release() {
        if (opened == this) opened = nullptr;
    }

    EventQueue events_;
    size_t slidersWaiting_ = 0;  // slider events in events_
    bool sliderTaken_ = false;   // by the last poll
    std::unique_ptr<WebCanvas> canvas_;
    bool open_ = false;
};

void WebToolkit::Raise(const Event& ev) {
    const size_t before = events_.Size();
    events_.Push(ev);
    if (events_.Size() > before && IsSlider(ev)) ++slidersWaiting_;
}

Event WebToolkit::BackendPollEvent() {
    const Event ev = events_.Pop();
    sliderTaken_ = IsSlider(ev);
    if (sliderTaken_) --slidersWaiting_;
    return ev;
}

bool WebToolkit::BackendInitialise() {
    if (opened != nullptr) return Fail(ToolkitFailure::AnotherToolkit);
    opened = this;
    slidersWaiting_ = 0;
    sliderTaken_ = false;
    open_ = true;
    return true;
}

DrawSurface* WebToolkit::BackendCreateCanvas(Rect) {
    if (!Check(page_create_canvas(CanvasName, CanvasDescription),
               ToolkitFailure::CannotCreateCanvas)) {
        return nullptr;
    }
    canvas_ = std::make_unique<WebCanvas>();
    return &canvas_->Surface();
}

void WebToolkit::BackendShutDown() {
    if (!open_) return;
    open_ = false;
    Release();
    page_shut_down(LastFailure() == ToolkitFailure::NoFailure ? 1 : 0);
    canvas_.reset();
}

}  // namespace

// Called by the page's event handlers. A page raises no close event: once it is closed there
// is no program left to finish.
extern "C" EMSCRIPTEN_KEEPALIVE void polyhedra_raise(int32_t control) {
    if (opened != nullptr) opened->Raise({Event::Kind::Control, control});
}

// Called by the page when the canvas's box changes size while the animation is paused.
extern "C" EMSCRIPTEN_KEEPALIVE void polyhedra_repaint() {
    if (opened != nullptr) opened->RepaintCanvas();
}

// The page's text for a slider's value, as assistive technology reads it out.
extern "C" EMSCRIPTEN_KEEPALIVE const char* polyhedra_slider_value_text(int32_t degrees) {
    static std::string text;
    text = SliderValueText(degrees);
    return text.c_str();
}

std::unique_ptr<Toolkit> MakeToolkit() {
    return std::make_unique<WebToolkit>();
}
