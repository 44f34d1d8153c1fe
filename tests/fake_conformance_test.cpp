// The tests' fake toolkit against the toolkit contract, so that what the shell's tests learn
// from it holds for the real backends: its script stands in for the user.

#include <algorithm>

#include "testing/fake_toolkit.h"
#include "testing/toolkit_conformance.h"

namespace {

class FakeDriver final : public ToolkitDriver {
public:
    Toolkit& Backend() override { return fake_; }

    void PressRightOnSlider(int32_t number) override {
        ++fake_.sliders[number];
        fake_.events.push_back(conformance::Control(number));
    }
    void MoveMouseOverCanvas() override { fake_.events.push_back(conformance::Control(0)); }
    bool RequestClose() override {
        fake_.events.push_back(conformance::CloseEvent);
        return true;
    }
    void HoldEscape(bool down) override { fake_.escapeAtPoll = down ? 0 : -1; }

    bool CanvasShows(const Picture& expected) override {
        const Picture& shown = fake_.picture;
        return shown.Width() == expected.Width() && shown.Height() == expected.Height() &&
               std::equal(shown.Data(), shown.Data() + size_t(shown.Width()) * shown.Height(),
                          expected.Data());
    }
    // The caption of the last window opened, or the last title set since.
    std::string Title() override {
        std::string title;
        for (const std::string& line : fake_.log) {
            if (line.rfind("window ", 0) == 0) title = line.substr(line.find(' ', 7) + 1);
            if (line.rfind("title ", 0) == 0) title = line.substr(6);
        }
        return title;
    }
    bool WindowShown() override {
        bool shown = false;
        for (const std::string& line : fake_.log) {
            if (line.rfind("window ", 0) == 0) shown = line.find(" FAILS") == std::string::npos;
            if (line == "shutdown") shown = false;
        }
        return shown;
    }
    bool SleepsInRealTime() override { return false; }

private:
    FakeToolkit fake_;
};

std::unique_ptr<ToolkitDriver> MakeFakeDriver() {
    return std::make_unique<FakeDriver>();
}

INSTANTIATE_TEST_SUITE_P(Fake, ToolkitConformance, ::testing::Values(&MakeFakeDriver));

}  // namespace
