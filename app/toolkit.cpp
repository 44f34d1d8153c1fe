/*
 * Guards each toolkit operation before handing it to the backend's function of the same name.
 * Start-up climbs through the values of stage_, and a step moves it on only once the backend has
 * succeeded, so a failed step leaves it where it was. The canvas and slider records refuse
 * duplicates, and refusals made here go through Fail. ShutDown returns all of this to the start.
 */
#include "app/toolkit.h"

#include <algorithm>
#include <utility>

#include "app/layout.h"

static_assert(SliderCount <= 32, "Toolkit::slidersMade_ has a bit for each slider");

bool Toolkit::Initialise() {
    if (stage_ != Stage::Down) return OutOfOrder("Initialise");
    if (!BackendInitialise()) return false;
    stage_ = Stage::Initialised;
    return true;
}

bool Toolkit::InitialiseAccelerated() {
    if (stage_ != Stage::Initialised) return OutOfOrder("InitialiseAccelerated");
    if (!BackendInitialiseAccelerated()) return false;
    stage_ = Stage::Accelerated;
    return true;
}

bool Toolkit::OpenWindow(int32_t width, int32_t height, const std::string& caption) {
    if (stage_ != Stage::Accelerated) return OutOfOrder("OpenWindow");
    if (width <= 0 || height <= 0) return Fail(ToolkitFailure::CannotOpenWindow);
    if (!BackendOpenWindow(width, height, caption)) return false;
    stage_ = Stage::WindowOpen;
    clientWidth_ = width, clientHeight_ = height;
    return true;
}

DrawSurface* Toolkit::CreateCanvas(Rect where) {
    // The canvas and the sliders leave stage_ at WindowOpen, which is what lets them be made in
    // any order.
    if (stage_ != Stage::WindowOpen) {
        OutOfOrder("CreateCanvas");
        return nullptr;
    }
    if (canvasMade_ || !InClientArea(where)) {
        Fail(ToolkitFailure::CannotCreateCanvas);
        return nullptr;
    }
    DrawSurface* canvas = BackendCreateCanvas(where);
    canvasMade_ = canvas != nullptr;
    return canvas;
}

bool Toolkit::CreateSlider(int32_t number, Rect where, int32_t minimum, int32_t maximum) {
    if (stage_ != Stage::WindowOpen) return OutOfOrder("CreateSlider");
    if (number < 1 || number > SliderCount || HasSlider(number) || !InClientArea(where) ||
        minimum > maximum)
        return Fail(ToolkitFailure::CannotCreateSlider, std::to_string(number));
    if (!BackendCreateSlider(number, where, minimum, maximum)) return false;
    // Recorded only after the backend succeeds, so SliderPosition gives 0 for a slider that was
    // never made.
    slidersMade_ |= 1u << (number - 1);
    return true;
}

Event Toolkit::PollEvent() {
    return stage_ == Stage::WindowOpen ? BackendPollEvent() : Event{};
}

int32_t Toolkit::SliderPosition(int32_t number) {
    return HasSlider(number) ? BackendSliderPosition(number) : 0;
}

void Toolkit::SetWindowTitle(const std::string& text) {
    if (stage_ == Stage::WindowOpen) BackendSetWindowTitle(text);
}

bool Toolkit::EscapeHeld() {
    return stage_ != Stage::Down && BackendEscapeHeld();
}

void Toolkit::Sleep(int32_t milliseconds) {
    BackendSleep(std::max(milliseconds, 0));
}

void Toolkit::ShutDown() {
    // The stage is not tested, so this also clears up a start-up that failed halfway. The recorded
    // failure stays, and Failure() can still be read afterwards.
    BackendShutDown();
    stage_ = Stage::Down;
    clientWidth_ = clientHeight_ = 0;
    canvasMade_ = false;
    slidersMade_ = 0;
}

bool Toolkit::Fail(ToolkitFailure failure, std::string detail) {
    failure_ = failure;
    failureDetail_ = std::move(detail);
    // Comes after both fields are set, because a backend's override may read Failure().
    ShowFailure();
    return false;
}

bool Toolkit::OutOfOrder(const char* operation) {
    return Fail(ToolkitFailure::CalledOutOfOrder, operation);
}

bool Toolkit::InClientArea(const Rect& where) const {
    // Subtracting the size, rather than adding it to x or y, keeps large values from overflowing.
    // In a client area 640 wide, a box 600 wide may start at x 0 to 40; one 700 wide gives a limit
    // of -60, which no x >= 0 meets.
    return where.width > 0 && where.height > 0 && where.x >= 0 && where.y >= 0 &&
           where.x <= clientWidth_ - where.width && where.y <= clientHeight_ - where.height;
}

bool Toolkit::HasSlider(int32_t number) const {
    // The range test must come first, since a shift by a negative count is undefined. Slider 3 is
    // bit 2, mask 4.
    return number >= 1 && number <= SliderCount && (slidersMade_ >> (number - 1) & 1u) != 0;
}
