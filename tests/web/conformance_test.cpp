// The toolkit contract against the web toolkit, in the real page (polyhedra.html with this
// program in the program's place) in headless Chromium (conformance_test.py). The user's input
// arrives as the browser delivers it: DOM events dispatched from a task of their own, so that
// the page's handlers run while the loop yields, not in the driver's call; what the screen
// shows is read back from the canvas. The program's end is told to the runner through
// window.conformanceStatus.

#include <emscripten.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "testing/toolkit_conformance.h"

namespace {

// clang-format off
// Key events for `key` (down, then up, as asked) at the element `selector` picks, given the
// focus first as a click would give it, or at the one with the focus for "", dispatched from a
// task after this call.
EM_JS(void, page_driver_keys, (const char* selector, const char* key, int32_t down, int32_t up), {
  const target = UTF8ToString(selector), name = UTF8ToString(key);
  setTimeout(function() {
    const at = target ? document.querySelector(target) : (document.activeElement || document.body);
    if (!at) return;
    if (target) at.focus();
    const types = (down ? ['keydown'] : []).concat(up ? ['keyup'] : []);
    types.forEach(function(type) {
      at.dispatchEvent(new KeyboardEvent(type, {key: name, bubbles: true, cancelable: true}));
    });
  }, 0);
});

EM_JS(void, page_driver_mouse_over_canvas, (), {
  setTimeout(function() {
    const canvas = document.querySelector('main.window canvas');
    if (canvas) canvas.dispatchEvent(new MouseEvent('mousemove', {bubbles: true, clientX: 10, clientY: 10}));
  }, 0);
});

// The canvas's pixels of the centred box `width` x `height`, as 0x00RRGGBB into `out`; 0 when
// there is no canvas or it is smaller.
EM_JS(int32_t, page_driver_read_canvas, (uint32_t* out, int32_t width, int32_t height), {
  const canvas = document.querySelector('main.window canvas');
  if (!canvas || canvas.width < width || canvas.height < height) return 0;
  const x = (canvas.width - width) >> 1, y = (canvas.height - height) >> 1;
  const data = canvas.getContext('2d').getImageData(x, y, width, height).data;
  for (let i = 0, at = out >> 2; i < data.length; i += 4, ++at)
    HEAPU32[at] = (data[i] << 16 | data[i + 1] << 8 | data[i + 2]) >>> 0;
  return 1;
});

EM_JS(int32_t, page_driver_window_shown, (), {
  const main = document.querySelector('main.window');
  return main && main.isConnected && main.getClientRects().length > 0 ? 1 : 0;
});

// The page's title into `out`, `size` bytes, cut short where longer.
EM_JS(void, page_driver_title, (char* out, int32_t size), {
  stringToUTF8(document.title, out, size);
});

EM_JS(void, page_driver_end, (int32_t status), {
  window.conformanceStatus = status;
});
// clang-format on

class PageDriver final : public ToolkitDriver {
public:
    Toolkit& Backend() override { return *toolkit_; }

    void PressRightOnSlider(int32_t number) override {
        const std::string slider = "#slider-" + std::to_string(number);
        page_driver_keys(slider.c_str(), "ArrowRight", 1, 1);
    }
    void MoveMouseOverCanvas() override { page_driver_mouse_over_canvas(); }
    // A page has none: closing it ends the program with it.
    bool RequestClose() override { return false; }
    void HoldEscape(bool down) override { page_driver_keys("", "Escape", down, !down); }

    bool CanvasShows(const Picture& expected) override {
        const int32_t w = expected.Width(), h = expected.Height();
        std::vector<uint32_t> shown(static_cast<size_t>(w) * h);
        if (page_driver_read_canvas(shown.data(), w, h) == 0) return false;
        for (size_t i = 0; i < shown.size(); ++i)
            if (shown[i] != (expected.Data()[i] & 0xFFFFFFu)) return false;
        return true;
    }
    std::string Title() override {
        std::array<char, 1024> title{};
        page_driver_title(title.data(), static_cast<int32_t>(title.size()));
        return title.data();
    }
    bool WindowShown() override { return page_driver_window_shown() != 0; }

private:
    std::unique_ptr<Toolkit> toolkit_ = MakeToolkit();
};

std::unique_ptr<ToolkitDriver> MakePageDriver() {
    return std::make_unique<PageDriver>();
}

INSTANTIATE_TEST_SUITE_P(Web, ToolkitConformance, ::testing::Values(&MakePageDriver));

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    page_driver_end(status);
    return status;
}
