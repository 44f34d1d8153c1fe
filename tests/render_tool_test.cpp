// polyhedra-render run as a user runs it: arguments in; output, files and exit status out.

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/rotation.h"
#include "geometry/solid_model.h"
#include "render/frame_renderer.h"
#include "render/picture.h"

namespace fs = std::filesystem;

namespace {

struct Result {
    int status;
    std::string out, err;
};

std::string Slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class RenderToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("render-tool-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    Result Run(const std::string& args) {
        const std::string cmd = std::string("'") + RENDER_TOOL + "' " + args + " >'" +
                                (dir / "out").string() + "' 2>'" + (dir / "err").string() + "'";
        const int raw = std::system(cmd.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(dir / "out"), Slurp(dir / "err")};
    }

    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string n = e.path().filename().string();
            if (n != "out" && n != "err") names.push_back(n);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
};

// Reads an 8-bit RGB PNG into 0xFFRRGGBB pixels.
std::vector<Pixel> ReadPng(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_BGRA;  // little-endian words 0xAARRGGBB
    std::vector<Pixel> pixels(size_t{image.width} * image.height);
    if (image.width != 640 || image.height != 480 ||
        !png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    return pixels;
}

Picture Expected(AngleState angles, int frames) {
    ResetSolidState();
    Angles = angles;
    BuildModel();
    Picture picture;
    for (int i = 0; i < frames; ++i) {
        RotateStep();
        DrawFrame(picture);
    }
    return picture;
}

TEST_F(RenderToolTest, TraceListsTheFillAndSixtyLinesInOrder) {
    const Result r = Run("--angles 0,0,0 --trace");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 61u);
    EXPECT_EQ(lines[0], "fill 0 0 640 480 #000000");
    EXPECT_EQ(lines[1], "line 159 123 120 240 #FFFFFF");
    EXPECT_EQ(lines[30].substr(lines[30].size() - 7), "#FFFFFF");
    EXPECT_EQ(lines[31], "line 373 405 267 405 #FF0000");
    EXPECT_EQ(lines[60].substr(lines[60].size() - 7), "#FF0000");
    EXPECT_TRUE(r.err.empty());
}

TEST_F(RenderToolTest, StatePrintsBitPatternsAndTheAdvancedAngles) {
    const Result r = Run("--state --frames 3 --angles 358,359,357");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3u * 33u);
    EXPECT_EQ(lines[0].rfind("vertex 1 ", 0), 0u);
    EXPECT_EQ(lines[12].rfind("centre 0 ", 0), 0u);
    EXPECT_EQ(lines[32], "angles 0 0 0");
    EXPECT_EQ(lines[65], "angles 2 1 3");
    EXPECT_EQ(lines[98], "angles 4 2 6");

    const Result zero = Run("--state");
    const auto z = Lines(zero.out);
    EXPECT_EQ(z[0], "vertex 1 00000000 00000000 3f8f1bbd");
    EXPECT_EQ(z[1], "vertex 2 3f800000 00000000 3f000000");
    EXPECT_EQ(z[11], "vertex 12 00000000 00000000 bf8f1bbd");
    EXPECT_EQ(z[32], "angles 2 1 3");
}

TEST_F(RenderToolTest, PngReadsBackAsThePicture) {
    const Result r = Run("--angles 30,40,50 --png '" + (dir / "p.png").string() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.empty());
    const std::vector<Pixel> pixels = ReadPng(dir / "p.png");
    ASSERT_EQ(pixels.size(), 640u * 480u);
    const Picture expected = Expected({30, 40, 50}, 1);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), expected.Data()));
    EXPECT_EQ(Files(), std::vector<std::string>{"p.png"});
}

TEST_F(RenderToolTest, FramesAreNumberedFromOneThroughTheField) {
    const Result r =
        Run("--frames 3 --angles 10,20,30 --png '" + (dir / "f-%03d.png").string() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Files(), (std::vector<std::string>{"f-001.png", "f-002.png", "f-003.png"}));
    const Picture third = Expected({10, 20, 30}, 3);
    const std::vector<Pixel> pixels = ReadPng(dir / "f-003.png");
    ASSERT_EQ(pixels.size(), 640u * 480u);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), third.Data()));
}

TEST_F(RenderToolTest, HelpPrintsUsage) {
    const Result r = Run("--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Usage: polyhedra-render"), std::string::npos);
}

struct BadCase {
    const char* args;
    const char* message;
};

TEST_F(RenderToolTest, BadInputNamesTheProblemAndExitsTwo) {
    const BadCase cases[] = {
        {"--bogus", "unknown option '--bogus'"},
        {"extra", "unknown option 'extra'"},
        {"--angles", "--angles needs a value"},
        {"--angles 1,2", "three angles"},
        {"--angles 1,2,3,4", "angle '3,4'"},
        {"--angles 361,0,0", "angle '361'"},
        {"--angles -1,0,0", "angle '-1'"},
        {"--angles 1.5,0,0", "angle '1.5'"},
        {"--angles ,0,0", "angle ''"},
        {"--angles ' 1,0,0'", "angle ' 1'"},
        {"--frames 0", "--frames '0'"},
        {"--frames -3", "--frames '-3'"},
        {"--frames x", "--frames 'x'"},
        {"--frames 99999999999", "--frames '99999999999'"},
        {"--png", "--png needs a value"},
        {"--png ''", "--png needs a file name"},
        {"--frames 2 --png DIR/plain.png", "needs an integer field"},
        {"--frames 2 --png DIR/%d-%d.png", "only one integer field"},
        {"--png DIR/%s.png", "only one integer field"},
        {"--png DIR/%n.png", "only one integer field"},
        {"--png DIR/missing/p.png", "cannot write"},
    };
    for (const auto& c : cases) {
        std::string args = c.args;
        for (size_t at; (at = args.find("DIR")) != std::string::npos;)
            args.replace(at, 3, dir.string());
        const Result r = Run(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << args << ": " << r.err;
        EXPECT_EQ(Lines(r.err).size(), 1u) << args << ": " << r.err;
        EXPECT_EQ(r.err.rfind("polyhedra-render: ", 0), 0u) << r.err;
        EXPECT_TRUE(Files().empty()) << args;
    }
}

// The picture is written in full under a temporary name; when it cannot take its own name
// (here a folder is in the way) nothing is left behind.
TEST_F(RenderToolTest, AFailedWriteLeavesNoPartialFile) {
    fs::create_directories(dir / "taken");
    const Result r = Run("--png '" + (dir / "taken").string() + "'");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
    EXPECT_EQ(Files(), std::vector<std::string>{"taken"});
}

}  // namespace
