// polyhedra-render: draws the program's pictures with no display.

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/rotation.h"
#include "geometry/solid_model.h"
#include "render/frame_renderer.h"
#include "render/picture.h"
#include "tools/png_file.h"
#include "tools/tracing_surface.h"

namespace {

constexpr const char* kUsage =
    "Usage: polyhedra-render [OPTION]...\n"
    "Draw the pictures of polyhedra without a display.\n"
    "\n"
    "  --angles AX,AY,AZ  start from these angles, whole degrees 0..360 (default 0,0,0)\n"
    "  --frames N         draw N pictures in a row, each after its own step (default 1)\n"
    "  --png FILE         write each picture as PNG; with N > 1, FILE holds one integer\n"
    "                     field such as frame-%03d.png, numbered from 1\n"
    "  --trace            print each drawing operation: fill X Y W H #RRGGBB,\n"
    "                     line X1 Y1 X2 Y2 #RRGGBB\n"
    "  --state            after each picture print the rotated vertices and face centres\n"
    "                     as float bit patterns, then the angles\n"
    "  --help             print this help and exit\n"
    "  --version          print the version and exit\n"
    "\n"
    "Exit status: 0 on success, 2 on bad input or a file that cannot be written.\n";

struct Options {
    AngleState angles{0, 0, 0};
    long frames = 1;
    std::optional<std::string> png;
    bool trace = false;
    bool state = false;
    bool help = false;
    bool version = false;
};

struct BadInput {
    std::string message;
};

// A whole decimal number of at most nine digits, no sign, no spaces.
std::optional<long> ParseCount(std::string_view text) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

AngleState ParseAngles(std::string_view text) {
    int32_t values[3];
    for (int i = 0; i < 3; ++i) {
        const size_t comma = i < 2 ? text.find(',') : text.size();
        if (comma == std::string_view::npos) break;
        const std::optional<long> v = ParseCount(text.substr(0, comma));
        if (!v || *v > 360) {
            throw BadInput{"angle '" + std::string(text.substr(0, comma)) +
                           "' is not a whole number of degrees from 0 to 360"};
        }
        values[i] = static_cast<int32_t>(*v);
        if (i == 2) return {values[0], values[1], values[2]};
        text.remove_prefix(comma + 1);
    }
    throw BadInput{"--angles takes three angles AX,AY,AZ"};
}

// Number of integer conversions (%d, %i with flags and a width of up to two digits) in a file
// name pattern; -1 when it holds any other conversion, which would not be safe to format.
int CountFields(std::string_view pattern) {
    int fields = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        if (++i < pattern.size() && pattern[i] == '%') continue;
        while (i < pattern.size() && std::strchr("0-+ #", pattern[i]) != nullptr) ++i;
        for (int digits = 0; i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9'; ++i) {
            if (++digits > 2) return -1;
        }
        if (i >= pattern.size() || (pattern[i] != 'd' && pattern[i] != 'i')) return -1;
        ++fields;
    }
    return fields;
}

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&]() -> std::string_view {
            if (i + 1 >= argc) throw BadInput{std::string(arg) + " needs a value"};
            return argv[++i];
        };
        if (arg == "--angles") {
            o.angles = ParseAngles(value());
        } else if (arg == "--frames") {
            const std::string_view text = value();
            const std::optional<long> n = ParseCount(text);
            if (!n || *n < 1) {
                throw BadInput{"--frames '" + std::string(text) + "' is not a whole number >= 1"};
            }
            o.frames = *n;
        } else if (arg == "--png") {
            o.png = std::string(value());
            if (o.png->empty()) throw BadInput{"--png needs a file name"};
        } else if (arg == "--trace") {
            o.trace = true;
        } else if (arg == "--state") {
            o.state = true;
        } else if (arg == "--help") {
            o.help = true;
        } else if (arg == "--version") {
            o.version = true;
        } else {
            throw BadInput{"unknown option '" + std::string(arg) + "'"};
        }
    }
    if (o.png) {
        const int fields = CountFields(*o.png);
        if (fields < 0 || fields > 1) {
            throw BadInput{"--png '" + *o.png + "' may hold only one integer field such as %03d"};
        }
        if (fields == 0 && o.frames > 1) {
            throw BadInput{"--png '" + *o.png + "' needs an integer field such as %03d for " +
                           std::to_string(o.frames) + " pictures"};
        }
    }
    return o;
}

std::string FileFor(const std::string& pattern, long frame) {
    if (CountFields(pattern) == 0) return pattern;
    std::vector<char> name(pattern.size() + 32);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The pattern has been checked to hold exactly one integer conversion.
    std::snprintf(name.data(), name.size(), pattern.c_str(), static_cast<int>(frame));
#pragma GCC diagnostic pop
    return name.data();
}

unsigned Bits(float f) {
    return std::bit_cast<uint32_t>(f);
}

void PrintState() {
    for (int i = 1; i <= 12; ++i) {
        const Vec3& v = RotatedVertices[i];
        std::printf("vertex %d %08x %08x %08x\n", i, Bits(v.x), Bits(v.y), Bits(v.z));
    }
    for (int f = 0; f < 20; ++f) {
        const Vec3& c = FaceCentres[f];
        std::printf("centre %d %08x %08x %08x\n", f, Bits(c.x), Bits(c.y), Bits(c.z));
    }
    std::printf("angles %d %d %d\n", Angles.ax, Angles.ay, Angles.az);
}

int Run(const Options& o) {
    ResetSolidState();
    Angles = o.angles;
    BuildModel();
    Picture picture;
    TracingSurface tracing(picture, stdout);
    DrawSurface& surface = o.trace ? static_cast<DrawSurface&>(tracing) : picture;
    for (long frame = 1; frame <= o.frames; ++frame) {
        RotateStep();
        DrawFrame(surface);
        if (o.state) PrintState();
        std::string error;
        if (o.png && !WritePng(picture, FileFor(*o.png, frame), error)) {
            std::fprintf(stderr, "polyhedra-render: %s\n", error.c_str());
            return 2;
        }
    }
    return std::fflush(stdout) == 0 ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options options = Parse(argc, argv);
        if (options.help) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (options.version) {
            std::puts("polyhedra-render " POLYHEDRA_VERSION);
            return 0;
        }
        return Run(options);
    } catch (const BadInput& bad) {
        std::fprintf(stderr, "polyhedra-render: %s (try --help)\n", bad.message.c_str());
        return 2;
    }
}
