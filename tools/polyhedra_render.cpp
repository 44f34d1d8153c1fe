// polyhedra-render: draws the program's pictures with no display.

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/quoted_text.h"
#include "geometry/rotation.h"
#include "geometry/solid_model.h"
#include "render/frame_renderer.h"
#include "render/picture.h"
#include "tools/gif_file.h"
#include "tools/output_file.h"
#include "tools/png_file.h"
#include "tools/tracing_surface.h"
#ifdef _WIN32
#include "app/win32/wide_text.h"
#endif

namespace {

// The options; then how FILE is taken (each system's own), then the exit status.
constexpr const char* Usage =
    "Usage: polyhedra-render [OPTION]...\n"
    "Draw the pictures of polyhedra without a display, written where one or more of\n"
#ifdef _WIN32
    "--png, --trace and --state say.\n"
#else
    "--png, --gif, --trace and --state say.\n"
#endif
    "\n"
    "  --angles AX,AY,AZ  start from these angles, whole degrees 0..360 (default 0,0,0)\n"
#ifdef _WIN32
    "  --frames N         draw N pictures in a row, each after its own step (default 1)\n"
#else
    "  --frames N         draw N pictures in a row, each after its own step (default 1,\n"
    "                     or 360 with --gif: one whole cycle)\n"
#endif
    "  --png FILE         write each picture as PNG; with N > 1, FILE holds one integer\n"
    "                     field such as frame-%03d.png, numbered from 1 (%% is a %)\n"
#ifndef _WIN32
    "  --gif FILE         write the pictures as one looping animated GIF, 20 a second\n"
#endif
    "  --scale S          draw the pictures S times the size, S from 0.25 to 8 (default 1):\n"
    "                     a whole S makes each pixel an S x S block, any other draws at\n"
    "                     that resolution with lines max(1, round(S)) pixels wide\n"
    "  --trace            print each drawing operation: fill X Y W H #RRGGBB,\n"
    "                     line X1 Y1 X2 Y2 #RRGGBB\n"
    "  --state            after each picture print the rotated vertices and face centres\n"
    "                     as float bit patterns, then the angles\n"
    "  -h, --help         print this help and exit\n"
    "  --version          print the version and exit\n"
    "\n"
    "A value follows its option as --frames 3 or --frames=3; each option is given at most\n"
    "once.\n";
constexpr const char* ExitStatus =
    "Exit status: 0 on success, 2 on bad input or a file that cannot be written.\n";

constexpr long MaxFrames = 999'999'999;
// The program's cadence: 20 pictures a second.
constexpr int32_t GifDelayCentiseconds = 5;
constexpr long GifFrames = 360;

struct Options {
    AngleState angles{0, 0, 0};
    std::optional<long> frames;
    std::optional<std::string> png;
    std::optional<std::string> gif;
    PictureScale scale;
    bool trace = false;
    bool state = false;
    bool help = false;
    bool version = false;

    long Frames() const { return frames.value_or(gif ? GifFrames : 1); }
};

// Thrown anywhere in parsing and caught in main, which adds the program name and the --help hint,
// so the message holds neither.
struct BadInput {
    std::string message;
};

enum class Number { Whole, NotWhole, TooLarge };

// A whole decimal number, no sign, no spaces; `limit` and above count as too large.
Number ParseNumber(std::string_view text, long limit, long& value) {
    if (text.empty()) return Number::NotWhole;
    value = 0;
    bool large = false;
    for (char c : text) {
        if (c < '0' || c > '9') return Number::NotWhole;
        if (!large) value = value * 10 + (c - '0');
        large = large || value > limit;
    }
    return large ? Number::TooLarge : Number::Whole;
}

int32_t ParseAngle(std::string_view text) {
    long value = 0;
    switch (ParseNumber(text, 360, value)) {
        case Number::Whole:
            return static_cast<int32_t>(value);
        case Number::TooLarge:
            throw BadInput{"angle " + Quoted(text) + " is more than 360"};
        case Number::NotWhole:
            break;
    }
    throw BadInput{"angle " + Quoted(text) + " is not a whole number of degrees from 0 to 360"};
}

AngleState ParseAngles(std::string_view text) {
    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
        const size_t comma = text.find(',', start);
        // With no comma left, comma - start is a huge length that substr clamps to the rest of the
        // text. "0,90," gives three parts, the last one empty, which ParseAngle then rejects.
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (parts.size() != 3) {
        throw BadInput{"--angles takes three angles AX,AY,AZ; " + Quoted(text) + " has " +
                       std::to_string(parts.size())};
    }
    // Braces evaluate left to right, so the first bad angle is the one reported.
    return {ParseAngle(parts[0]), ParseAngle(parts[1]), ParseAngle(parts[2])};
}

long ParseFrames(std::string_view text) {
    long value = 0;
    switch (ParseNumber(text, MaxFrames, value)) {
        case Number::Whole:
            if (value >= 1) return value;
            throw BadInput{"--frames " + Quoted(text) + " must be at least 1"};
        case Number::TooLarge:
            throw BadInput{"--frames " + Quoted(text) + " is more than " +
                           std::to_string(MaxFrames)};
        case Number::NotWhole:
            break;
    }
    throw BadInput{"--frames " + Quoted(text) + " is not a whole number"};
}

// Whether the decimal `digits` (no sign, one point at most, at least one digit) lie from 0.25
// to 8 as written: read as a double, 0.24999999999999999 would round to 0.25 and be taken.
bool WithinScales(std::string_view digits) {
    const size_t point = std::min(digits.find('.'), digits.size());
    std::string_view whole = digits.substr(0, point);
    std::string_view fraction = digits.substr(std::min(point + 1, digits.size()));
    whole.remove_prefix(std::min(whole.find_first_not_of('0'), whole.size()));
    fraction.remove_suffix(fraction.size() - (fraction.find_last_not_of('0') + 1));
    if (whole.empty()) return fraction >= "25";  // digit by digit, as decimal fractions compare
    if (whole.size() > 1 || whole > "8") return false;
    return whole < "8" || fraction.empty();
}

// A decimal number such as 2, 1.5 or .75 (a sign, but no exponent or spaces) from 0.25 to 8.
PictureScale ParseScale(std::string_view text) {
    const bool negative = !text.empty() && text[0] == '-';
    const std::string_view digits =
        text.substr(!text.empty() && (negative || text[0] == '+') ? 1 : 0);
    const size_t point = digits.find('.');
    const bool decimal = !digits.empty() && digits != "." &&
                         digits.find_first_not_of("0123456789.") == digits.npos &&
                         (point == digits.npos || digits.find('.', point + 1) == digits.npos);
    if (!decimal) throw BadInput{"--scale " + Quoted(text) + " is not a number such as 1.5"};
    const std::optional<PictureScale> scale =
        negative || !WithinScales(digits)
            ? std::nullopt
            : PictureScale::Of(std::strtod(std::string(text).c_str(), nullptr));
    if (!scale) throw BadInput{"--scale " + Quoted(text) + " is not from 0.25 to 8"};
    return *scale;
}

std::string ParseFileName(std::string_view option, std::string_view text) {
    // Reached by --png= as well as by an empty separate argument.
    if (text.empty()) throw BadInput{std::string(option) + " needs a file name"};
    return std::string(text);
}

// Number of integer conversions (%d, %i with flags and a width of up to two digits) in a file
// name pattern, where %% is a %; -1 when it holds any other conversion, which would not be safe
// to format.
int CountFields(std::string_view pattern) {
    int fields = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        // Steps past the '%'. A doubled "%%" is a literal percent sign and counts as no field.
        if (++i < pattern.size() && pattern[i] == '%') continue;
        while (i < pattern.size() && std::strchr("0-+ #", pattern[i]) != nullptr) ++i;
        // Leading zeros were already taken as flags, so only the width is counted: "%03d" has one
        // width digit and is a field, while "%100d" has three and returns -1.
        for (int digits = 0; i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9'; ++i) {
            if (++digits > 2) return -1;
        }
        // Refuses a '%' at the end, a precision such as "%.3d", a length such as "%ld" (FileFor
        // passes an int) and other types such as "%s".
        if (i >= pattern.size() || (pattern[i] != 'd' && pattern[i] != 'i')) return -1;
        ++fields;
    }
    return fields;
}

// The name of picture `frame` from a pattern CountFields has found to hold at most one field.
std::string FileFor(const std::string& pattern, long frame) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The buffer is sized by a first pass, so a wide field is never cut short.
    const int length = std::snprintf(nullptr, 0, pattern.c_str(), static_cast<int>(frame));
    if (length < 0) throw BadInput{"--png " + Quoted(pattern) + " cannot be formatted"};
    std::string name(static_cast<size_t>(length), '\0');
    std::snprintf(name.data(), name.size() + 1, pattern.c_str(), static_cast<int>(frame));
#pragma GCC diagnostic pop
    return name;
}

// The file of picture `frame`. A name made from a field is checked here, where it is known:
// standard output takes no picture named so, for it takes one picture at most.
std::string PngFile(const std::string& pattern, long frame) {
    std::string name = FileFor(pattern, frame);
    if (CountFields(pattern) == 1 && IsStandardOutput(name)) {
        throw BadInput{"--png " + Quoted(pattern) + " makes " + Quoted(name) +
                       ", standard output, for picture " + std::to_string(frame) +
                       "; each picture needs a file of its own"};
    }
    return name;
}

// A file name as the messages show it: - bare, any other quoted.
std::string Given(const std::string& name) {
    return name == "-" ? name : Quoted(name);
}

// What one option does with its value (empty for an option that takes none).
struct OptionRule {
    std::string_view name;
    bool takesValue;
    // A plain function pointer, to which captureless lambdas convert, so the table can be
    // constexpr. It may throw BadInput.
    void (*apply)(Options&, std::string_view value);
};

constexpr OptionRule Rules[] = {
    {"--angles", true, [](Options& o, std::string_view v) { o.angles = ParseAngles(v); }},
    {"--frames", true, [](Options& o, std::string_view v) { o.frames = ParseFrames(v); }},
    {"--png", true, [](Options& o, std::string_view v) { o.png = ParseFileName("--png", v); }},
    {"--gif", true, [](Options& o, std::string_view v) { o.gif = ParseFileName("--gif", v); }},
    {"--scale", true, [](Options& o, std::string_view v) { o.scale = ParseScale(v); }},
    {"--trace", false, [](Options& o, std::string_view) { o.trace = true; }},
    {"--state", false, [](Options& o, std::string_view) { o.state = true; }},
    {"--help", false, [](Options& o, std::string_view) { o.help = true; }},
    {"--version", false, [](Options& o, std::string_view) { o.version = true; }},
};

const OptionRule& FindRule(std::string_view arg, std::string_view name) {
    for (const OptionRule& rule : Rules) {
        if (rule.name == name) return rule;
    }
    if (arg.size() > 1 && arg[0] == '-') throw BadInput{"unknown option " + Quoted(arg)};
    throw BadInput{"unexpected argument " + Quoted(arg) + ": every value follows its option"};
}

#ifdef _WIN32
constexpr const char* Outputs = "--png FILE, --trace or --state";
#else
constexpr const char* Outputs = "--png FILE, --gif FILE, --trace or --state";
#endif

// Checks that hold between options.
void CheckTogether(const Options& o) {
    // A run that writes nothing is a mistake (such as `polyhedra-render > picture.png`).
    if (!o.png && !o.gif && !o.trace && !o.state && !o.help && !o.version)
        throw BadInput{std::string("nothing to write: give ") + Outputs};
    const int fields = o.png ? CountFields(*o.png) : 0;
    if (fields < 0 || fields > 1) {
        throw BadInput{"--png " + Quoted(*o.png) +
                       " may hold only one integer field such as %03d, and %% for a %"};
    }
    // Standard output by whatever name; --trace and --state share it by design, one after the
    // other for each picture.
    const bool pngOut = o.png && fields == 0 && IsStandardOutput(FileFor(*o.png, 1));
    const bool gifOut = o.gif && IsStandardOutput(*o.gif);
    if (pngOut + gifOut + (o.trace || o.state) > 1) {
        std::string names;
        for (const auto& [given, name] : {std::pair{pngOut, o.png ? "--png " + Given(*o.png) : ""},
                                          {gifOut, o.gif ? "--gif " + Given(*o.gif) : ""},
                                          {o.trace, "--trace"},
                                          {o.state, "--state"}}) {
            if (given) names += (names.empty() ? "" : " and ") + name;
        }
        throw BadInput{names + " cannot share standard output"};
    }
    if (o.png) {
        if (*o.png == "-" && o.Frames() > 1) {
            throw BadInput{"--png - writes one picture, not " + std::to_string(o.Frames()) +
                           "; name the files with a field such as frame-%03d.png"};
        }
        if (fields == 0 && o.Frames() > 1) {
            throw BadInput{"--png " + Quoted(*o.png) + " needs an integer field such as %03d for " +
                           std::to_string(o.Frames()) + " pictures"};
        }
    }
}

// Stops at the first fault by throwing BadInput. The views point into argv, which outlives them.
Options Parse(int argc, char** argv) {
    Options o;
    std::vector<std::string_view> seen;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Only arguments starting with "--" are split, at their first '=': --png=a=b.png has the
        // value "a=b.png", while -h=1 stays whole and is an unknown option.
        const size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string_view::npos;
        const std::string_view name = arg == "-h" ? "--help" : arg.substr(0, equals);
        const OptionRule& rule = FindRule(arg, name);
        // Compares the names in the table, so -h followed by --help is a repeat too.
        if (std::find(seen.begin(), seen.end(), rule.name) != seen.end()) {
            throw BadInput{std::string(rule.name) + " is given more than once"};
        }
        seen.push_back(rule.name);
        std::string_view value;
        if (equals != std::string_view::npos) {
            if (!rule.takesValue) throw BadInput{std::string(name) + " takes no value"};
            // May be empty, as in --frames=; the option's own parser rejects that.
            value = arg.substr(equals + 1);
        } else if (rule.takesValue) {
            if (i + 1 >= argc) throw BadInput{std::string(name) + " needs a value"};
            // Takes the next argument whatever it looks like, so "-" can name standard output, and
            // --png --trace names a file "--trace".
            value = argv[++i];
        }
        rule.apply(o, value);
    }
    // Waits until all options are read, because they come in any order and Frames() depends on
    // --gif.
    CheckTogether(o);
    return o;
}

// Printing the bits shows a float exactly, down to its last bit: 1.0f prints as 3f800000, and
// -0.0f as 80000000, distinct from 0.0f.
unsigned Bits(float f) {
    return std::bit_cast<uint32_t>(f);
}

void PrintState(const Solid& solid) {
    for (int i = 1; i <= 12; ++i) {
        const Vec3& v = solid.RotatedVertices[i];
        std::printf("vertex %d %08x %08x %08x\n", i, Bits(v.x), Bits(v.y), Bits(v.z));
    }
    for (int f = 0; f < 20; ++f) {
        const Vec3& c = solid.FaceCentres[f];
        std::printf("centre %d %08x %08x %08x\n", f, Bits(c.x), Bits(c.y), Bits(c.z));
    }
    std::printf("angles %d %d %d\n", solid.Angles.ax, solid.Angles.ay, solid.Angles.az);
}

// Standard output after a write: false, with one line on stderr, when the write failed.
bool StdoutWritten() {
    // Output is buffered, so a failure may show only on the flush; ferror also catches one from an
    // earlier write.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    // The stream's error flag can outlast errno, so zero falls back to a general I/O error.
    const int err = errno != 0 ? errno : EIO;
    std::fprintf(stderr, "polyhedra-render: cannot write to standard output: %s\n",
                 std::strerror(err));
    return false;
}

// The result serves only the comma expressions in Run: "return Report(error), 2" prints the line
// and yields exit status 2.
bool Report(const std::string& error) {
    std::fprintf(stderr, "polyhedra-render: %s\n", error.c_str());
    return false;
}

int Run(const Options& o) {
    Solid solid;
    solid.Angles = o.angles;
    Picture picture(o.scale);
    TracingSurface tracing(picture, stdout);
    DrawSurface& surface = o.trace ? static_cast<DrawSurface&>(tracing) : picture;
    std::string error;
    GifWriter gif(GifDelayCentiseconds, picture.Width(), picture.Height());
    if (o.gif && !gif.Open(*o.gif, error)) return Report(error), 2;
    for (long frame = 1; frame <= o.Frames(); ++frame) {
        RotateStep(solid);
        DrawFrame(solid, surface);
        if (o.state) PrintState(solid);
        // A failed write ends the run at once (a full disk or a reader gone).
        if ((o.trace || o.state) && !StdoutWritten()) return 2;
        if (o.png && !WritePng(picture, PngFile(*o.png, frame), error)) return Report(error), 2;
        if (o.gif && !gif.Add(picture, error)) return Report(error), 2;
    }
    if (o.gif && !gif.Finish(error)) return Report(error), 2;
    return StdoutWritten() ? 0 : 2;
}

int Main(int argc, char** argv) {
    PrepareStandardStreams();
    RemoveTemporaryFilesOnSignals();
    try {
        const Options options = Parse(argc, argv);
        if (options.help) {
            std::fputs(Usage, stdout);
            std::printf("\n%s\n%s", FileHelp, ExitStatus);
            return StdoutWritten() ? 0 : 2;
        }
        if (options.version) {
            std::puts("polyhedra-render " POLYHEDRA_VERSION);
            return StdoutWritten() ? 0 : 2;
        }
        return Run(options);
    } catch (const BadInput& bad) {
        std::fprintf(stderr, "polyhedra-render: %s (try --help)\n", bad.message.c_str());
        return 2;
    } catch (const std::bad_alloc&) {
        // Whatever was being written has been discarded on the way here.
        std::fputs("polyhedra-render: out of memory\n", stderr);
        return 2;
    }
}

}  // namespace

#ifdef _WIN32
// The command line in UTF-16, whatever the code page: every name as it was given, in UTF-8.
int wmain(int argc, wchar_t** wide) {
    std::vector<std::string> args;
    std::vector<char*> argv;
    try {
        args.reserve(static_cast<size_t>(argc));
        argv.reserve(static_cast<size_t>(argc) + 1);
        for (int i = 0; i < argc; ++i) args.push_back(Narrow(wide[i]));
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
    } catch (const std::bad_alloc&) {
        std::fputs("polyhedra-render: out of memory\n", stderr);
        return 2;
    }
    return Main(argc, argv.data());
}
#else
int main(int argc, char** argv) {
    return Main(argc, argv);
}
#endif
