// polyhedra-render run as a user runs it: arguments in; output, files and exit status out.

#include <fcntl.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/rotation.h"
#include "geometry/solid_model.h"
#include "render/frame_renderer.h"
#include "render/picture.h"

namespace fs = std::filesystem;

namespace {

// What one run of the tool left behind: its exit status, or -1 when the shell did not exit
// normally, and the text of the files out and err in the test's folder.
struct Result {
    int status;
    std::string out, err;
};

// A file that cannot be opened reads as an empty string, so a caller that must tell a missing file
// from an empty one has to check in another way.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A final newline adds no empty line: "a\nb\n" gives two lines, and so does "a\nb". Empty text
// gives none, which lets the tests count messages by the size of the result.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class RenderToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number and the test's name keep tests that run side by side out of one
        // another's folder. A folder left over from an earlier process with the same number is
        // removed first.
        dir = fs::temp_directory_path() /
              ("render-tool-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the tool through the shell with `args`; `before` is shell text run first (a umask),
    // `redirect` replaces the standard output's redirection to the file `out`.
    Result Run(const std::string& args, const std::string& before = "",
               const std::string& redirect = "") {
        // With a redirect of the caller's own, nothing here writes the file out, so the Result's
        // out is whatever that file then holds: empty if it is not there, or what the end of a
        // pipe put into it.
        const std::string out = redirect.empty() ? ">'" + (dir / "out").string() + "'" : redirect;
        // The text in before runs in the same shell, so a umask set there holds for the tool. The
        // 2> comes last: when the redirect is a pipe, it and the exit status belong to the pipe's
        // last command and not to the tool. The timeout turns a hang into a failed status.
        const std::string cmd = before + " timeout 120 '" + RENDER_TOOL + "' " + args + " " + out +
                                " 2>'" + (dir / "err").string() + "'";
        const int raw = std::system(cmd.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(dir / "out"), Slurp(dir / "err")};
    }

    // Quoted for the shell, so this form is for command lines; code that opens the file itself
    // uses dir / name.
    std::string Path(const std::string& name) const { return "'" + (dir / name).string() + "'"; }

    // The bytes the tool writes for one picture, through a regular file.
    std::string ReferencePng() {
        // This goes through Run, so it overwrites the files out and err, though a Result taken
        // earlier keeps its own copies. It also leaves reference.png in the folder, which later
        // checks of Files() must expect.
        const Result r = Run("--angles 30,40,50 --png " + Path("reference.png"));
        EXPECT_EQ(r.status, 0) << r.err;
        return Slurp(dir / "reference.png");
    }

    // Names in the top folder, without the two files Run makes itself. Subfolders are listed by
    // name but not entered, so a stray temporary file next to the output shows up here.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string n = e.path().filename().string();
            if (n != "out" && n != "err") names.push_back(n);
        }
        // A directory is read in no particular order; sorting lets the tests compare with a fixed
        // list.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
};

// Reads an 8-bit RGB PNG of `width` x `height` into 0xFFRRGGBB pixels; none when it is not one.
std::vector<Pixel> ReadPng(const fs::path& path, png_uint_32 width = 640,
                           png_uint_32 height = 480) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_BGRA;  // little-endian words 0xAARRGGBB
    std::vector<Pixel> pixels(size_t{image.width} * image.height);
    if (image.width != width || image.height != height ||
        !png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    return pixels;
}

Picture Expected(AngleState angles, int frames, PictureScale scale = {}) {
    Solid solid;
    solid.Angles = angles;
    Picture picture(scale);
    for (int i = 0; i < frames; ++i) {
        RotateStep(solid);
        DrawFrame(solid, picture);
    }
    return picture;
}

TEST_F(RenderToolTest, TraceListsTheFillAndSixtyLinesInOrder) {
    const Result r = Run("--angles 0,0,0 --trace");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.out);
    // One fill and sixty lines. Entries 1 to 30 are white and 31 to 60 red, so checking entries 30
    // and 31 pins the place where the colour changes. The count is asserted first because the
    // checks below index into the list.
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

    // 360 is the top of the range, and a step from it comes round as one from 0 does.
    const Result top = Run("--state --angles 360,360,360");
    ASSERT_EQ(top.status, 0) << top.err;
    ASSERT_EQ(Lines(top.out).size(), 33u);
    EXPECT_EQ(Lines(top.out)[32], "angles 2 1 3");
}

TEST_F(RenderToolTest, PngReadsBackAsThePicture) {
    const Result r = Run("--angles 30,40,50 --png '" + (dir / "p.png").string() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.empty());
    const std::vector<Pixel> pixels = ReadPng(dir / "p.png");
    // This has to stop the test when ReadPng failed: an empty range compares equal to anything, so
    // std::equal below would pass.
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
    // The third picture depends on both steps before it, so a tool that started again from
    // 10,20,30 for each file would fail here.
    const Picture third = Expected({10, 20, 30}, 3);
    const std::vector<Pixel> pixels = ReadPng(dir / "f-003.png");
    ASSERT_EQ(pixels.size(), 640u * 480u);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), third.Data()));
}

TEST_F(RenderToolTest, HelpPrintsUsage) {
    for (const char* help : {"--help", "-h"}) {
        const Result r = Run(help);
        EXPECT_EQ(r.status, 0) << help;
        EXPECT_NE(r.out.find("Usage: polyhedra-render"), std::string::npos) << help;
    }
}

TEST_F(RenderToolTest, ValuesFollowAnEqualsSignAsWellAsASpace) {
    const Result spaced = Run("--angles 5,6,7 --frames 2 --state");
    const Result joined = Run("--angles=5,6,7 --frames=2 --state");
    // Comparing the two outputs alone would also pass if both runs failed and printed nothing; the
    // status rules that out.
    ASSERT_EQ(joined.status, 0) << joined.err;
    EXPECT_EQ(joined.out, spaced.out);
    ASSERT_EQ(Run("--png=" + Path("p.png")).status, 0);
    EXPECT_EQ(Files(), std::vector<std::string>{"p.png"});
}

// One faulty command line and a part of the message it must give. DIR in args stands for the
// test's folder, whose path is known only at run time.
struct BadCase {
    const char* args;
    const char* message;
};

// Each message names what is wrong with the input given, in one line.
TEST_F(RenderToolTest, BadInputNamesTheProblemAndExitsTwo) {
    const BadCase cases[] = {
        {"--bogus", "unknown option '--bogus'"},
        {"-x", "unknown option '-x'"},
        {"--bogus=1", "unknown option '--bogus=1'"},
        {"extra", "unexpected argument 'extra'"},
        {"--angles", "--angles needs a value"},
        {"--angles 1,2", "takes three angles AX,AY,AZ; '1,2' has 2"},
        {"--angles 1,2,3,4", "takes three angles AX,AY,AZ; '1,2,3,4' has 4"},
        {"--angles=", "'' has 1"},
        {"--angles 361,0,0", "angle '361' is more than 360"},
        {"--angles 0,0,99999999999999999999", "angle '99999999999999999999' is more than 360"},
        {"--angles -1,0,0", "angle '-1' is not a whole number"},
        {"--angles 1.5,0,0", "angle '1.5' is not a whole number"},
        {"--angles ,0,0", "angle '' is not a whole number"},
        {"--angles ' 1,0,0'", "angle ' 1' is not a whole number"},
        {"--frames 0", "--frames '0' must be at least 1"},
        {"--frames -3", "--frames '-3' is not a whole number"},
        {"--frames x", "--frames 'x' is not a whole number"},
        {"--frames 99999999999", "--frames '99999999999' is more than 999999999"},
        {"--png", "--png needs a value"},
        {"--png ''", "--png needs a file name"},
        {"--gif=", "--gif needs a file name"},
        {"--png DIR/a.png --png DIR/b.png", "--png is given more than once"},
        {"--trace --trace", "--trace is given more than once"},
        {"-h --help", "--help is given more than once"},
        {"--angles=1,2,3 --angles 1,2,3", "--angles is given more than once"},
        {"--trace=yes", "--trace takes no value"},
        {"--frames 2 --png DIR/plain.png", "needs an integer field such as %03d for 2 pictures"},
        {"--gif DIR/a.gif --png DIR/plain.png", "for 360 pictures"},
        {"--frames 2 --png DIR/%d-%d.png", "only one integer field"},
        {"--frames 3 --png -", "--png - writes one picture, not 3"},
        {"--png DIR/%s.png", "only one integer field"},
        {"--png DIR/%n.png", "only one integer field"},
        {"--png - --trace", "--png - and --trace cannot share standard output"},
        {"--gif - --png -", "--png - and --gif - cannot share standard output"},
        {"--gif=- --state", "--gif - and --state cannot share standard output"},
        {"--scale", "--scale needs a value"},
        {"--scale 0", "--scale '0' is not from 0.25 to 8"},
        {"--scale -2", "--scale '-2' is not from 0.25 to 8"},
        {"--scale 0.2", "--scale '0.2' is not from 0.25 to 8"},
        {"--scale 8.01", "--scale '8.01' is not from 0.25 to 8"},
        // Outside as written, inside once rounded to a double.
        {"--scale 0.24999999999999999", "--scale '0.24999999999999999' is not from 0.25 to 8"},
        {"--scale 8.00000000000000001", "--scale '8.00000000000000001' is not from 0.25 to 8"},
        {"--scale -0.5", "--scale '-0.5' is not from 0.25 to 8"},
        {"--scale 1e300", "--scale '1e300' is not a number such as 1.5"},
        {"--scale nan", "--scale 'nan' is not a number such as 1.5"},
        {"--scale=inf", "--scale 'inf' is not a number such as 1.5"},
        {"--scale two", "--scale 'two' is not a number such as 1.5"},
        {"--scale=", "--scale '' is not a number such as 1.5"},
        {"--scale 1.2.5", "--scale '1.2.5' is not a number such as 1.5"},
        {"--scale ' 2'", "--scale ' 2' is not a number such as 1.5"},
        {"--scale 2 --scale 2", "--scale is given more than once"},
        // Nothing to write: `polyhedra-render > picture.png` would leave an empty file.
        {"", "nothing to write: give --png FILE, --gif FILE, --trace or --state"},
        {"--angles 1,2,3 --frames 3", "nothing to write"},
        // Control bytes and bytes that are not UTF-8, quoted: one line, no escape sequence.
        {"\"$(printf -- '--a\\nb')\"", "unknown option '--a'$'\\n''b'"},
        {"--png \"$(printf 'DIR/\\033]0;x\\a/p.png')\"", "'$'\\033'']0;x'$'\\a''/p.png': No such"},
        {"--frames \"$(printf '\\377\\t')\"", "--frames ''$'\\377\\t' is not a whole number"},
        {"--png DIR/missing/p.png", "cannot write '"},
        {"--png DIR", "Is a directory"},
        {"--gif DIR/missing/a.gif", "No such file or directory"},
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
        EXPECT_EQ(r.err.find('\033'), std::string::npos) << args;
        EXPECT_TRUE(r.out.empty()) << args;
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

// --- Where the output goes: every kind of path, standard output and failed writes ---

mode_t ModeOf(const fs::path& p) {
    // lstat looks at the name itself, so a symbolic link is reported as a link and not as its
    // target. The result holds the type bits with the permissions; 0 means there is no such file.
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode : 0;
}

TEST_F(RenderToolTest, ANewFileGetsTheModeTheUmaskGives) {
    // The expected mode is 0666 without the bits of the umask: 0666 with 027 taken away is 0640.
    const std::pair<const char*, mode_t> cases[] = {
        {"022", 0644}, {"027", 0640}, {"002", 0664}, {"077", 0600}};
    for (const auto& [mask, mode] : cases) {
        for (const char* option : {"--png", "--gif"}) {
            // A file left from the round before would be replaced and keep its old mode, so the
            // new umask would not show.
            fs::remove(dir / "new");
            const Result r = Run(std::string(option) + " " + Path("new") + " --frames 1",
                                 std::string("umask ") + mask + ";");
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(ModeOf(dir / "new"), S_IFREG | mode) << option << " umask " << mask;
        }
    }
}

// The old file is never written into: a second name for it keeps the old bytes.
TEST_F(RenderToolTest, ARegularFileIsReplacedWholeAndKeepsItsMode) {
    std::ofstream(dir / "p.png") << "old";
    // With the umask 000 a new file would get 0666, so 0640 afterwards can only have come from the
    // old file.
    fs::permissions(dir / "p.png", fs::perms(0640));
    fs::create_hard_link(dir / "p.png", dir / "other-name");
    const Result r = Run("--angles 30,40,50 --png " + Path("p.png"), "umask 000;");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Slurp(dir / "p.png"), ReferencePng());
    EXPECT_EQ(ModeOf(dir / "p.png"), S_IFREG | 0640);
    EXPECT_EQ(Slurp(dir / "other-name"), "old");
    EXPECT_EQ(Files(), (std::vector<std::string>{"other-name", "p.png", "reference.png"}));
}

// A hidden temporary name can be opened by anyone who may list the folder from the moment it
// is made: the replacement of a file closed to others is made closed to them, whatever the
// umask, and not first opened to them until it takes the old file's mode.
TEST_F(RenderToolTest, AReplacementUnderAHiddenNameIsNeverOpenToOthers) {
    std::ofstream(dir / "p.png") << "old";
    fs::permissions(dir / "p.png", fs::perms(0600));
    const fs::path made = dir.string() + "-made";
    // The sanitizers' options as Start sets them for a preload, the caller's kept.
    const std::string environment = "LD_PRELOAD='" + std::string(NO_UNNAMED_FILES) +
                                    "' ASAN_OPTIONS=verify_asan_link_order=0:$ASAN_OPTIONS" +
                                    " POLYHEDRA_TEST_MADE='" + made.string() + "'";
    const Result r = Run("--png " + Path("p.png"), "umask 000; " + environment);
    const std::vector<std::string> modes = Lines(Slurp(made));
    fs::remove(made);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_FALSE(modes.empty()) << "no hidden temporary file was made";
    for (const std::string& mode : modes) EXPECT_EQ(mode, "0600");
    EXPECT_EQ(ModeOf(dir / "p.png"), S_IFREG | 0600);
    EXPECT_EQ(Files(), std::vector<std::string>{"p.png"});
}

// The replacement has the old file's mode even where the umask would take bits from a new
// one, and its group where only the group is another's (as root, who may give it).
TEST_F(RenderToolTest, AReplacedFileKeepsWhatTheUmaskWouldTakeAndAGroupOfItsOwn) {
    const fs::path file = dir / "p.png";
    std::ofstream(file) << "old";
    fs::permissions(file, fs::perms(0666));
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(file.c_str(), 0, 65534), 0);
    }
    const Result r = Run("--angles 30,40,50 --png " + Path("p.png"), "umask 022;");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ModeOf(file), S_IFREG | 0666);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    if (root) {
        EXPECT_EQ(st.st_gid, 65534u);
    }
    EXPECT_EQ(st.st_uid, ::geteuid());
}

// Reads everything a writer sends to the named pipe or socket at `path`, on another thread.
std::future<std::string> ReadAll(int fd) {
    // The function takes over fd and closes it. It needs a thread of its own because Run blocks
    // until the tool ends, and the tool would block in turn once the pipe is full with nobody
    // reading. A read error ends the data just as the end of the stream does.
    return std::async(std::launch::async, [fd] {
        std::string data;
        char block[65536];
        for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;) data.append(block, n);
        ::close(fd);
        return data;
    });
}

TEST_F(RenderToolTest, APipeIsWrittenInPlace) {
    const std::string reference = ReferencePng();
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // Opened for reading and writing here, so that neither end waits for the other.
    const int keep = ::open((dir / "fifo").c_str(), O_RDWR);
    // Without O_NONBLOCK this open could wait for a writer. The flag is cleared again straight
    // after, or a read from the still empty pipe would fail at once and ReadAll would take that
    // for the end. Meanwhile keep counts as a writer, so the reader does not see an end before the
    // tool has opened the pipe.
    const int reader = ::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ::fcntl(reader, F_SETFL, 0);
    std::future<std::string> got = ReadAll(reader);
    const Result r = Run("--angles 30,40,50 --png " + Path("fifo"));
    ::close(keep);  // the reader sees the end once the tool's end is closed too
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(got.get(), reference);
    EXPECT_TRUE(S_ISFIFO(ModeOf(dir / "fifo")));

    // Standard output, named - or through the kernel's own link to the pipe (never through
    // /dev/stdout, which a faulty tool would replace for the whole machine).
    EXPECT_EQ(Run("--angles 30,40,50 --png -").out, reference);
    // The pipe to cat makes the tool's descriptor 1 a pipe, and cat puts the bytes into the file
    // Run reads back.
    EXPECT_EQ(Run("--angles 30,40,50 --png /proc/self/fd/1", "", "| cat >" + Path("out")).out,
              reference);
    EXPECT_EQ(Files(), (std::vector<std::string>{"fifo", "reference.png"}));
}

TEST_F(RenderToolTest, ASocketIsWrittenInPlace) {
    const std::string reference = ReferencePng();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (dir / "sock").string();
    // The address field is a short fixed array. Strictly less leaves room for the terminating zero
    // that strcpy writes.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    // The connection is accepted on another thread since Run does not return before the tool has
    // ended. If the tool never connects, poll gives up after 30 seconds and the text returned
    // shows up in the comparison below instead of a hang.
    std::future<std::string> got = std::async(std::launch::async, [listener] {
        pollfd waiting{listener, POLLIN, 0};
        if (::poll(&waiting, 1, 30000) != 1) return std::string("no connection within 30 s");
        const int fd = ::accept(listener, nullptr, nullptr);
        return fd < 0 ? std::string("accept failed") : ReadAll(fd).get();
    });
    const Result r = Run("--angles 30,40,50 --png " + Path("sock"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(got.get(), reference);
    ::close(listener);
    EXPECT_TRUE(S_ISSOCK(ModeOf(dir / "sock")));
}

// The null and the full device, written in place. As root the test makes device nodes of its
// own, on a tmpfs in a mount namespace of its own, so that a tool that replaced them would
// replace only those. Without root it writes the machine's /dev/null and /dev/full, which an
// unprivileged tool cannot replace: a tool that tried would fail, and the test with it.
TEST_F(RenderToolTest, DeviceNodesAreWrittenInPlaceAndAFullOneFails) {
    const bool root = ::geteuid() == 0;
    const std::string dev = root ? (dir / "dev").string() : "/dev";
    const std::string err = (dir / "err").string();
    const std::string tool = std::string("'") + RENDER_TOOL + "'";
    std::string script = "set -u; cd '" + dev + "' || exit 91; ";
    if (root) {
        fs::create_directories(dev);
        script = "set -u; mount -t tmpfs -o size=1m polyhedra-test '" + dev + "' || exit 90; " +
                 "cd '" + dev + "' && mknod null c 1 3 && mknod full c 1 7 || exit 91; ";
    }
    auto fails = [&](const std::string& name, const std::string& run) {
        return run + " 2>'" + err + "'; echo " + name + " $? $(wc -l <'" + err + "') $(cat '" +
               err + "'); ";
    };
    script +=
        tool + " --png null --angles 30,40,50 2>/dev/null; echo png-null $?; " + tool +
        " --gif null --frames 2 2>/dev/null; echo gif-null $?; " +
        "[ -c null ] && echo still-a-device; " + fails("png-full", tool + " --png full") +
        fails("gif-full", tool + " --gif full --frames 2") +
        fails("help-full", tool + " --help >full") + fails("trace-full", tool + " --trace >full") +
        // The first failed write ends the run, however many pictures were asked for.
        fails("gif-full-at-once", "timeout 60 " + tool + " --gif full --frames 999999999") +
        fails("state-full-at-once", "timeout 60 " + tool + " --state --frames 999999999 >full") +
        "[ -c full ] && echo still-a-device; ";
    // A file system that fills up: the animation ends there and leaves nothing behind. Only the
    // tmpfs of our own is listed: nothing but the two nodes may be left in it.
    if (root) {
        script +=
            fails("gif-disk-full", "timeout 60 " + tool + " --gif big.gif --frames 999999999") +
            "ls";
    }
    std::ofstream(dir / "script.sh") << script << "\n";
    const std::string shell = root ? "unshare --mount --propagation private sh" : "sh";
    const std::string cmd = "timeout 60 " + shell + " '" + (dir / "script.sh").string() + "' >'" +
                            (dir / "out").string() + "' 2>&1";
    const int raw = std::system(cmd.c_str());
    const std::string out = Slurp(dir / "out");
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0)
        << "the devices' script failed (exit " << WEXITSTATUS(raw) << "): " << out;
    const std::string full = "polyhedra-render: cannot write 'full': No space left on device";
    const std::string stdoutFull =
        "polyhedra-render: cannot write to standard output: No space left on device";
    std::vector<std::string> expected{"png-null 0",
                                      "gif-null 0",
                                      "still-a-device",
                                      "png-full 2 1 " + full,
                                      "gif-full 2 1 " + full,
                                      "help-full 2 1 " + stdoutFull,
                                      "trace-full 2 1 " + stdoutFull,
                                      "gif-full-at-once 2 1 " + full,
                                      "state-full-at-once 2 1 " + stdoutFull,
                                      "still-a-device"};
    if (root) {
        expected.insert(expected.end(),
                        {"gif-disk-full 2 1 polyhedra-render: cannot write 'big.gif': No space "
                         "left on device",
                         "full", "null"});
    }
    EXPECT_EQ(Lines(out), expected);
    if (root) {
        EXPECT_FALSE(fs::exists(dir / "dev" / "null")) << "the tmpfs was not private";
    }
}

TEST_F(RenderToolTest, AClosedOrBrokenStandardOutputIsAnError) {
    const std::string closed = "cannot write to standard output: Bad file descriptor";
    for (const char* args :
         {"--help", "-h", "--version", "--trace", "--state", "--png -", "--gif - --frames 2"}) {
        const Result r = Run(args, "", ">&-");
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(Lines(r.err), std::vector<std::string>{"polyhedra-render: " + closed}) << args;
    }
    // The animation's file, opened first, does not take the closed descriptor's number, which
    // would send the trace into it.
    const Result r = Run("--trace --gif " + Path("a.gif"), "", ">&-");
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(Files().empty());

    // A reader that goes away ends every kind of output at once, however many pictures are
    // still to come.
    for (const char* output : {"--trace", "--state", "--gif -"}) {
        const std::string cmd = "{ timeout 60 '" + std::string(RENDER_TOOL) + "' " + output +
                                " --frames 999999999 2>'" + (dir / "err").string() +
                                "'; echo $? >'" + (dir / "status").string() +
                                "'; } | head -c 100 >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        EXPECT_EQ(Slurp(dir / "status"), "2\n") << output;
        EXPECT_EQ(Lines(Slurp(dir / "err")),
                  std::vector<std::string>{
                      "polyhedra-render: cannot write to standard output: Broken pipe"})
            << output;
    }
}

// --- What each kind of name does, and that nothing else changes on disk ---

void ExpectAnimation(const fs::path& path, AngleState angles, int frames, PictureScale scale = {});

constexpr uid_t Nobody = 65534;

// One entry as it is: type, permissions, owner, group, inode, and a regular file's content
// and modification time or a link's target (link counts left out: replacing one name of a
// file changes the other's).
std::string Describe(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    std::ostringstream entry;
    entry << std::oct << st.st_mode << std::dec << " " << st.st_uid << ":" << st.st_gid << " inode "
          << st.st_ino << " ";
    if (S_ISLNK(st.st_mode)) {
        entry << "-> " << fs::read_symlink(p).string();
    } else if (S_ISREG(st.st_mode)) {
        const std::string content = Slurp(p);
        entry << content.size() << " bytes, hash " << std::hash<std::string>{}(content)
              << ", modified " << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec;
    }
    return entry.str();
}

// What is under a folder, entry by entry.
using Snapshot = std::map<std::string, std::string>;

Snapshot Snap(const fs::path& root) {
    Snapshot snap;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        // The path as listed: fs::relative would follow the links.
        snap[it->path().string().substr(root.string().size() + 1)] = Describe(it->path());
    }
    return snap;
}

struct Entry {
    mode_t mode = 0;
    uid_t uid = 0;
    ino_t inode = 0;
};

Entry EntryOf(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return {st.st_mode, st.st_uid, st.st_ino};
}

int Sysctl(const char* name) {
    std::ifstream in(std::string("/proc/sys/fs/") + name);
    int value = -1;
    in >> value;
    return value;
}

enum class Outcome { Refused, InPlace, Replaced, Created };

// Who runs the tool. The test runs as root in CI and as a developer's own user at a desk.
// The root-only cases need a file or link of another user's in the folder, which only root
// can make; the rows named beside each are the same fault as an unprivileged test arranges it.
enum class Caller {
    Anyone,        // the test's own user, root or not
    Unprivileged,  // nobody (uid and gid 65534) when the test runs as root, else the test's user
    Nobody,        // root only: nobody, given files of root's in a folder it may write
    Root,          // root only: root itself, writing what only root may write
};

enum class Owner { SameAsCaller, Nobody, Test };

// Every extended attribute of `p` (the ACL's among them) and its value, in one line.
std::string AttributesOf(const fs::path& p) {
    std::vector<char> names(65536);
    const ssize_t length = ::llistxattr(p.c_str(), names.data(), names.size());
    if (length < 0) return std::string("cannot list: ") + std::strerror(errno);
    std::vector<std::string> found;
    for (const char* name = names.data(); name < names.data() + length;
         name += std::strlen(name) + 1) {
        std::string value(65536, '\0');
        const ssize_t size = ::lgetxattr(p.c_str(), name, value.data(), value.size());
        value.resize(size < 0 ? 0 : size_t(size));
        std::ostringstream entry;
        entry << name << "=";
        for (unsigned char c : value) entry << std::hex << int(c) << ".";
        found.push_back(entry.str());
    }
    std::sort(found.begin(), found.end());
    std::string all;
    for (const std::string& f : found) all += f + " ";
    return all;
}

struct PathCase {
    const char* what;
    std::string setup;  // shell text, run by the test's user in the folder
    Caller caller;
    std::string name;  // the --png name, in the folder unless absolute
    Outcome outcome;
    std::string changed;  // the entry written (none when refused)
    const char* message;  // when refused: what the one line on stderr says
    mode_t mode;          // the permission bits the entry written has
    Owner owner;          // the owner it has
};

// Each name is taken as the shell's > would take it, run by root or by an unprivileged
// caller; the file written is the only change on disk, and a refusal changes nothing.
// "Another user's file" is one of root's: as root the test makes it, without root it is
// /etc/passwd, which the snapshot shows untouched after every case.
TEST_F(RenderToolTest, EachKindOfNameIsWrittenOrRefusedAsTheShellWouldAndNothingElseChanges) {
    const bool root = ::geteuid() == 0;
    const std::string user =
        root ? "65534:65534" : std::to_string(::getuid()) + ":" + std::to_string(::getgid());
    const fs::path foreign = root ? dir / "foreign" : fs::path("/etc/passwd");
    if (root) {
        std::ofstream(foreign) << "old\n";
        fs::permissions(foreign, fs::perms(0644));
    } else {
        struct stat st {};
        ASSERT_TRUE(::lstat(foreign.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0 &&
                    ::access(foreign.c_str(), W_OK) != 0)
            << foreign << " is to be a file of root's that the caller may not write";
    }
    const std::string reference = ReferencePng();
    fs::remove(dir / "reference.png");
    const std::string name255 = std::string(251, 'n') + ".png";
    const bool guardedLinks = Sysctl("protected_symlinks") >= 1;
    const bool guardedFiles = Sysctl("protected_regular") >= 1;
    const char* denied = "Permission denied";
    const std::string own = "chown -h " + user + " ";
    const std::string linkToForeign = "ln -s '" + foreign.string() + "' ";
    const std::vector<PathCase> cases = {
        {"a link: its target, in place", "echo old >t; ln -s t l", Caller::Anyone, "l",
         Outcome::InPlace, "t", "", 0644, Owner::SameAsCaller},
        {"links to links through a folder", "mkdir d; echo old >d/t; ln -s d/t a; ln -s a b",
         Caller::Anyone, "b", Outcome::InPlace, "d/t", "", 0644, Owner::SameAsCaller},
        {"a dangling link: its target created", "mkdir d; ln -s d/new l", Caller::Anyone, "l",
         Outcome::Created, "d/new", "", 0644, Owner::SameAsCaller},
        {"a link to itself", "ln -s loop loop", Caller::Anyone, "loop", Outcome::Refused, "",
         "Too many levels of symbolic links", 0, Owner::SameAsCaller},
        // Unprivileged: the two below.
        {"a link to another user's file in a folder the caller may write",
         "echo old >t; ln -s t l; chmod 777 .", Caller::Nobody, "l", Outcome::Refused, "", denied,
         0, Owner::SameAsCaller},
        {"a link to a read-only file of the caller's own",
         "echo old >t; chmod 444 t; ln -s t l; " + own + "t l; chmod 777 .", Caller::Unprivileged,
         "l", Outcome::Refused, "", denied, 0, Owner::SameAsCaller},
        {"a link to another user's file elsewhere", linkToForeign + "l; chmod 777 .",
         Caller::Unprivileged, "l", Outcome::Refused, "", denied, 0, Owner::SameAsCaller},
        {"a read-only file of the caller's own",
         "echo old >f; chmod 444 f; " + own + "f; chmod 777 .", Caller::Unprivileged, "f",
         Outcome::Refused, "", denied, 0, Owner::SameAsCaller},
        // Unprivileged: the read-only file of the caller's own above, which the folder would
        // let a rename replace too, and the one below.
        {"another user's file in a folder the caller may write", "echo old >f; chmod 777 .",
         Caller::Nobody, "f", Outcome::Refused, "", denied, 0, Owner::SameAsCaller},
        {"another user's file elsewhere", "", Caller::Unprivileged, foreign.string(),
         Outcome::Refused, "", denied, 0, Owner::SameAsCaller},
        // Unprivileged: none; a file the caller may write but another user owns needs root.
        {"another user's file the caller may write, but not give its owner: in place",
         "echo old >f; chmod 666 f; chmod 777 .", Caller::Nobody, "f", Outcome::InPlace, "f", "",
         0666, Owner::Test},
        {"a file the caller may write in a folder it may not: in place",
         "echo old >f; chmod 666 f; " + own + "f; chmod 555 .", Caller::Unprivileged, "f",
         Outcome::InPlace, "f", "", 0666, Owner::SameAsCaller},
        // The ACL's mask shows as the group bits: 0640 becomes 0660, and nothing more.
        {"a file with an ACL and an attribute: both kept",
         "echo old >f; chmod 640 f; setfacl -m u:nobody:rw f; setfattr -n user.note -v kept f",
         Caller::Anyone, "f", Outcome::Replaced, "f", "", 0660, Owner::SameAsCaller},
        {"a file with no ACL in a folder with a default one: none given",
         "echo old >f; chmod 600 f; setfacl -d -m u:nobody:rwx .", Caller::Anyone, "f",
         Outcome::Replaced, "f", "", 0600, Owner::SameAsCaller},
        // Unprivileged: none; an unprivileged test cannot read back what it cannot read.
        {"an attribute the caller may not read, of a file it may write: in place",
         "echo old >f; setfattr -n user.note -v kept f; chmod 200 f; chown 65534:65534 f; "
         "chmod 777 .",
         Caller::Nobody, "f", Outcome::InPlace, "f", "", 0200, Owner::Nobody},
        {"a new file where the caller may not write", "chmod 555 .", Caller::Unprivileged, "new",
         Outcome::Refused, "", denied, 0, Owner::SameAsCaller},
        {"a file the kernel will not have written", "", Caller::Unprivileged, "/proc/self/status",
         Outcome::Refused, "", denied, 0, Owner::SameAsCaller},
        // Unprivileged: the caller's own file, below.
        {"another user's file, replaced by root: owner and mode kept",
         "echo old >f; chmod 640 f; chown 65534:65534 f", Caller::Root, "f", Outcome::Replaced, "f",
         "", 0640, Owner::Nobody},
        // Unprivileged: the read-only file of the caller's own, refused above.
        {"a read-only file, which root may write as with >", "echo old >f; chmod 444 f",
         Caller::Root, "f", Outcome::Replaced, "f", "", 0444, Owner::SameAsCaller},
        {"a set-user-ID file: the bit is not carried over", "echo old >f; chmod 4755 f",
         Caller::Anyone, "f", Outcome::Replaced, "f", "", 0755, Owner::SameAsCaller},
        {"the caller's own file", "echo old >f; chmod 600 f; " + own + "f; chmod 777 .",
         Caller::Unprivileged, "f", Outcome::Replaced, "f", "", 0600, Owner::SameAsCaller},
        {"a name of 255 bytes, new", "", Caller::Anyone, name255, Outcome::Created, name255, "",
         0644, Owner::SameAsCaller},
        {"a name of 255 bytes, replaced", "echo old >" + name255, Caller::Anyone, name255,
         Outcome::Replaced, name255, "", 0644, Owner::SameAsCaller},
        {"a name of 256 bytes", "", Caller::Anyone, "n" + name255, Outcome::Refused, "",
         "File name too long", 0, Owner::SameAsCaller},
        {"a folder that is not there", "", Caller::Anyone, "missing/p.png", Outcome::Refused, "",
         "No such file or directory", 0, Owner::SameAsCaller},
        {"a name that ends in a slash", "", Caller::Anyone, "new/", Outcome::Refused, "",
         "Is a directory", 0, Owner::SameAsCaller},
        // Unprivileged: none; a link of another user's needs root to make.
        {"another user's link in a sticky world-writable folder",
         "mkdir -m 1777 s; echo old >t; ln -s ../t s/l; chown -h 65534:65534 s/l", Caller::Root,
         "s/l", guardedLinks ? Outcome::Refused : Outcome::InPlace, guardedLinks ? "" : "t", denied,
         0644, Owner::SameAsCaller},
        {"the caller's link in a sticky world-writable folder to a file it may not write",
         "mkdir -m 1777 s; " + linkToForeign + "s/l; " + own + "s/l", Caller::Unprivileged, "s/l",
         Outcome::Refused, "", denied, 0, Owner::SameAsCaller},
        // Unprivileged: none; a file of another user's needs root to make.
        {"another user's file in a sticky world-writable folder",
         "mkdir -m 1777 s; echo old >s/f; chown 65534:65534 s/f", Caller::Root, "s/f",
         guardedFiles ? Outcome::Refused : Outcome::Replaced, guardedFiles ? "" : "s/f", denied,
         0644, Owner::Nobody},
    };
    const fs::path area = dir / "area";
    // A folder the case made read-only is emptied by its owner as any other.
    auto clear = [&area] {
        if (fs::exists(area)) fs::permissions(area, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(area);
    };
    std::string rootOnly;
    for (const PathCase& c : cases) {
        if (!root && (c.caller == Caller::Nobody || c.caller == Caller::Root)) {
            rootOnly += std::string("\n  ") + c.what;
            continue;
        }
        SCOPED_TRACE(c.what);
        clear();
        fs::create_directories(area);
        ASSERT_EQ(std::system(("cd '" + area.string() + "' && { :; " + c.setup + "\n}").c_str()),
                  0);
        const fs::path written = area / c.changed;
        const Entry old = EntryOf(written);
        const std::string attributes = AttributesOf(written);
        Snapshot before = Snap(area);
        before[foreign.string()] = Describe(foreign);
        const std::string name = c.name[0] == '/' ? c.name : (area / c.name).string();
        const bool asNobody =
            c.caller == Caller::Nobody || (root && c.caller == Caller::Unprivileged);
        const uid_t caller = asNobody ? Nobody : ::geteuid();
        const Result r = Run("--angles 30,40,50 --png '" + name + "'",
                             asNobody ? "umask 022; setpriv --reuid=65534 --regid=65534 "
                                        "--clear-groups"
                                      : "umask 022;");
        Snapshot after = Snap(area);
        after[foreign.string()] = Describe(foreign);
        if (c.outcome == Outcome::Refused) {
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            EXPECT_EQ(after, before);
            continue;
        }
        EXPECT_EQ(r.status, 0) << r.err;
        if (r.status != 0) continue;  // the other rows still say what they find
        EXPECT_TRUE(r.err.empty()) << r.err;
        EXPECT_TRUE(Slurp(written) == reference) << "not the picture";
        const Entry now = EntryOf(written);
        EXPECT_EQ(now.mode, S_IFREG | c.mode) << std::oct << now.mode;
        EXPECT_EQ(now.uid, c.owner == Owner::Nobody ? Nobody
                           : c.owner == Owner::Test ? ::geteuid()
                                                    : caller);
        if (c.outcome != Outcome::Created) {
            EXPECT_EQ(AttributesOf(written), attributes) << "not the attributes and ACL it had";
        }
        if (c.outcome == Outcome::InPlace) {
            EXPECT_EQ(now.inode, old.inode) << "not in place";
        } else if (c.outcome == Outcome::Replaced) {
            EXPECT_NE(now.inode, old.inode) << "not replaced";
        } else {
            EXPECT_EQ(before.count(c.changed), 0u);
        }
        before.erase(c.changed);
        after.erase(c.changed);
        EXPECT_EQ(after, before);
    }
    clear();
    if (!rootOnly.empty()) std::cout << "Not run, as they need root:" << rootOnly << "\n";
}

// The descriptor names write to the descriptor as it is; standard output, by whatever name,
// takes one writer.
TEST_F(RenderToolTest, DescriptorNamesWriteToTheDescriptorAsItIs) {
    const std::string reference = ReferencePng();
    fs::remove(dir / "reference.png");
    const std::string log = Path("log");
    for (const char* name : {"-", "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        std::ofstream(dir / "log") << "old\n";
        const Entry old = EntryOf(dir / "log");
        const Result r = Run(std::string("--angles 30,40,50 --png ") + name, "", ">>" + log);
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
        EXPECT_TRUE(Slurp(dir / "log") == "old\n" + reference) << name;
        EXPECT_EQ(EntryOf(dir / "log").inode, old.inode) << name;
    }
    std::ofstream(dir / "log") << "old\n";
    EXPECT_EQ(Run("--angles 30,40,50 --png /dev/fd/3", "", "3>>" + log + " >/dev/null").status, 0);
    EXPECT_TRUE(Slurp(dir / "log") == "old\n" + reference);

    struct Refusal {
        std::string args, redirect, message;
    };
    const std::vector<Refusal> refusals = {
        {"--png /dev/stdout", ">&-", "cannot write '/dev/stdout': Bad file descriptor"},
        {"--png /dev/fd/1", ">&-", "cannot write '/dev/fd/1': Bad file descriptor"},
        {"--png /dev/fd/9", ">>" + log, "cannot write '/dev/fd/9': Bad file descriptor"},
        {"--trace --png /dev/stdout", ">>" + log,
         "--png '/dev/stdout' and --trace cannot share standard output"},
        {"--state --gif /proc/self/fd/1", ">>" + log,
         "--gif '/proc/self/fd/1' and --state cannot share standard output"},
        {"--trace --png " + log, ">>" + log,
         "--png " + Path("log") + " and --trace cannot share standard output"},
        {"--png /dev/stdout --gif -", ">>" + log,
         "--png '/dev/stdout' and --gif - cannot share standard output"},
        {"--frames 2 --png /dev/fd/%d", ">>" + log,
         "--png '/dev/fd/%d' makes '/dev/fd/1', standard output, for picture 1"},
    };
    for (const Refusal& c : refusals) {
        std::ofstream(dir / "log") << "old\n";
        const Result r = Run(c.args, "", c.redirect);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(Lines(r.err).size(), 1u) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        EXPECT_EQ(Slurp(dir / "log"), "old\n") << c.args;
    }
    EXPECT_EQ(Files(), std::vector<std::string>{"log"});
}

// A field's number is never cut short, %% is a % in every name, and one picture needs no field.
TEST_F(RenderToolTest, NamesAreFormattedInFull) {
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"--frames 3 --png 'f-%099d.png'",
         {"f-" + std::string(98, '0') + "1.png", "f-" + std::string(98, '0') + "2.png",
          "f-" + std::string(98, '0') + "3.png"}},
        {"--frames 2 --png 'f%-60d.png'",
         {"f1" + std::string(59, ' ') + ".png", "f2" + std::string(59, ' ') + ".png"}},
        {"--frames 2 --png '%+d%%.png'", {"+1%.png", "+2%.png"}},
        {"--png '100%%.png'", {"100%.png"}},
        {"--png '%03d.png'", {"001.png"}},
        {"--png plain.png", {"plain.png"}},
    };
    for (const auto& [args, names] : cases) {
        for (const std::string& name : Files()) fs::remove(dir / name);
        const Result r = Run(args, "cd '" + dir.string() + "' &&");
        EXPECT_EQ(r.status, 0) << args << ": " << r.err;
        std::vector<std::string> sorted = names;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(Files(), sorted) << args;
    }
    const Result r = Run("--png '100%.png'", "cd '" + dir.string() + "' &&");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("'100%.png' may hold only one integer field such as %03d, and %% for a %"),
              std::string::npos)
        << r.err;
}

// The picture is not on the stack: a 1 MB stack (a Windows main thread's) is room enough.
TEST_F(RenderToolTest, ASmallStackIsRoomEnough) {
    for (const std::string& args :
         {"--angles 30,40,50 --png " + Path("p.png"), "--frames 3 --gif " + Path("a.gif"),
          std::string("--trace --frames 2")}) {
        const Result r = Run(args, "ulimit -s 1024;");
        EXPECT_EQ(r.status, 0) << args << ": " << r.err;
    }
    EXPECT_TRUE(Slurp(dir / "p.png") == ReferencePng());
    ExpectAnimation(dir / "a.gif", {0, 0, 0}, 3);
}

// Past the file size limit a write fails and is reported, as any other; nothing is left.
TEST_F(RenderToolTest, TheFileSizeLimitIsAFailedWrite) {
    std::ofstream(dir / "old.png") << "old";
    // The endless animation ends at its first failed write.
    for (const char* name : {"new.png", "old.png", "a.gif", "endless.gif"}) {
        const std::string option = name == std::string("a.gif") ? "--frames 3 --gif "
                                   : name == std::string("endless.gif")
                                       ? "--frames 999999999 --gif "
                                       : "--png ";
        const Result r = Run(option + Path(name), "ulimit -f 4; timeout 60");  // 512-byte blocks
        EXPECT_EQ(r.status, 2) << name;
        EXPECT_EQ(Lines(r.err),
                  std::vector<std::string>{"polyhedra-render: cannot write '" +
                                           (dir / name).string() + "': File too large"});
    }
    EXPECT_EQ(Files(), std::vector<std::string>{"old.png"});
    EXPECT_EQ(Slurp(dir / "old.png"), "old");
}

#ifdef FAILING_ALLOCATION
// Whichever allocation fails, the tool says so in one line and exits 2 leaving the file as it
// was, or manages without it and writes the file in full; it never crashes. (Not run under the
// sanitizers, whose allocator takes the place of the C library's.)
TEST_F(RenderToolTest, AFailedAllocationIsOneLineAndNothingHalfWritten) {
    // The tool's locale is the test's, not the caller's: which allocations the tool makes
    // depends on it (a UTF-8 locale's loading among them; with none set, only three are left).
    const std::string preload =
        std::string("LC_ALL=C.UTF-8 LD_PRELOAD='") + FAILING_ALLOCATION + "' ";
    // A PNG file replaced, and an animation made new.
    for (const std::string& output :
         {"--png " + Path("file"), "--frames 2 --gif " + Path("file")}) {
        SCOPED_TRACE(output);
        const std::string args = "--angles 30,40,50 " + output;
        ASSERT_EQ(Run(args, preload + "POLYHEDRA_COUNT_ALLOCATIONS=" + Path("count")).status, 0);
        const std::string expected = Slurp(dir / "file");
        const long count = std::stol(Slurp(dir / "count"));
        fs::remove(dir / "count");
        ASSERT_GT(count, 10);
        const bool replaces = output.rfind("--png", 0) == 0;
        auto prepare = [&] {
            fs::remove(dir / "file");
            if (replaces) std::ofstream(dir / "file") << "old";
        };
        int failed = 0;
        for (long n = 1; n <= count + 1; ++n) {
            prepare();
            const std::string fail = std::to_string(n);
            SCOPED_TRACE("allocation " + fail);
            const Result r = Run(args, preload + "POLYHEDRA_FAIL_ALLOCATION=" + fail);
            ASSERT_TRUE(r.status == 0 || r.status == 2) << r.status << ": " << r.err;
            if (r.status == 0) {
                ASSERT_TRUE(r.err.empty()) << r.err;
                ASSERT_TRUE(Slurp(dir / "file") == expected) << "not the whole file";
            } else {
                ++failed;
                ASSERT_EQ(Lines(r.err).size(), 1u) << r.err;
                ASSERT_EQ(r.err.rfind("polyhedra-render: ", 0), 0u) << r.err;
                if (replaces) {
                    ASSERT_EQ(Slurp(dir / "file"), "old");
                } else {
                    ASSERT_FALSE(fs::exists(dir / "file"));
                }
            }
            ASSERT_EQ(Files(), r.status == 0 || replaces ? std::vector<std::string>{"file"}
                                                         : std::vector<std::string>{});
        }
        // The library reached the tool: some failures were the tool's to meet.
        EXPECT_GT(failed, 0);
    }
}
#endif

// Starts the tool with `args` in `folder`, every signal at its default and unblocked and no
// core files, with `preload` (when given) as LD_PRELOAD.
pid_t Start(const fs::path& folder, const std::vector<std::string>& args,
            const std::string& preload) {
    std::vector<std::string> all{RENDER_TOOL};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(all.size() + 1);
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string preloadVariable = "LD_PRELOAD=" + preload;
    const std::string sanitizerOptions =
        std::string("ASAN_OPTIONS=verify_asan_link_order=0:") +
        (std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "");
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    // Only calls that are safe between fork and exec in a process with threads.
    for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (::chdir(folder.c_str()) != 0) ::_exit(127);
    const int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, STDOUT_FILENO);
    ::dup2(devnull, STDERR_FILENO);
    if (!preload.empty()) {
        ::putenv(preloadVariable.data());
        ::putenv(const_cast<char*>(sanitizerOptions.c_str()));
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

bool EndsTheTool(int s) {
    for (int other :
         {SIGCHLD, SIGCONT, SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU, SIGURG, SIGWINCH, SIGPIPE, SIGXFSZ})
        if (s == other) return false;
    return s < 32 || s >= SIGRTMIN;  // glibc keeps 32 and 33 for itself
}

// Polls `done` until it holds, for up to 30 s: what the tool is to have done, however busy the
// machine is.
bool Eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 3000; ++i) {
        if (done()) return true;
        ::usleep(10000);
    }
    return done();
}

// The highest number N of the pictures fN.png in `folder` (0 when there are none): a
// picture has its name only once it is whole.
int LastPicture(const fs::path& folder) {
    int last = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.size() > 5 && name[0] == 'f' && name.ends_with(".png"))
            last = std::max(last, std::atoi(name.c_str() + 1));
    }
    return last;
}

// How a child ended, from its status.
std::string HowItEnded(int status) {
    return WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                               : "exit status " + std::to_string(WEXITSTATUS(status));
}

// The tools of one round, each with the signal it is to be sent. Those still running when the
// test stops early are killed and waited for, so that none writes on into the folder that the
// fixture removes.
struct Runs {
    struct Run {
        int signal;
        pid_t pid;
    };
    std::vector<Run> runs;
    Runs() = default;
    Runs(const Runs&) = delete;
    Runs& operator=(const Runs&) = delete;
    ~Runs() {
        for (const Run& r : runs) {
            if (r.pid <= 0) continue;
            ::kill(r.pid, SIGKILL);
            ::waitpid(r.pid, nullptr, 0);
        }
    }
};

// How the child `pid` has ended, leaving it to be waited for; empty while it runs.
std::string Ended(pid_t pid) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid != pid)
        return "";
    return info.si_code == CLD_EXITED ? "exit status " + std::to_string(info.si_status)
                                      : "ended by signal " + std::to_string(info.si_status);
}

// Each signal whose default ends the program, sent in the middle of a long run of pictures
// and an animation, ends the tool as it would have and leaves no temporary file and no
// half-written one: with unnamed temporary files there is none to leave (so even SIGKILL
// leaves none); with hidden names, the tool removes them first. SIGPIPE and SIGXFSZ do not
// end it (a write fails instead).
TEST_F(RenderToolTest, EverySignalThatEndsTheToolLeavesNoTemporaryFile) {
    for (const std::string& preload : {std::string(), std::string(NO_UNNAMED_FILES)}) {
        SCOPED_TRACE(preload.empty() ? "unnamed temporary files" : "hidden temporary names");
        std::vector<int> signals;
        for (int s = 1; s <= SIGRTMAX; ++s) {
            if (EndsTheTool(s) && (s != SIGKILL || preload.empty())) signals.push_back(s);
        }
        signals.push_back(0);  // SIGPIPE and SIGXFSZ first, then SIGTERM
        Runs running;
        for (int s : signals) {
            const fs::path folder = dir / ("signal-" + std::to_string(s));
            fs::create_directories(folder);
            running.runs.push_back(
                {s, Start(folder, {"--frames", "999999999", "--gif", "a.gif", "--png", "f%d.png"},
                          preload)});
            ASSERT_GT(running.runs.back().pid, 0) << "fork: " << std::strerror(errno);
        }
        for (const Runs::Run& run : running.runs) {
            const int s = run.signal;
            const pid_t pid = run.pid;  // not a structured binding: clang 14 cannot capture one
            const fs::path folder = dir / ("signal-" + std::to_string(s));
            Eventually([&] { return fs::exists(folder / "f3.png") || !Ended(pid).empty(); });
            ASSERT_TRUE(fs::exists(folder / "f3.png"))
                << "signal " << s << ": no pictures; "
                << (Ended(pid).empty() ? "still running" : Ended(pid));
            // The animation's temporary file is there the whole run, named only without unnamed
            // files.
            bool named = false;
            for (const auto& e : fs::directory_iterator(folder))
                named = named || e.path().filename().string().rfind(".polyhedra-", 0) == 0;
            EXPECT_EQ(named, !preload.empty()) << "signal " << s;
            if (s == 0) {
                // The tool took them and went on: two pictures more than it had once they were
                // sent, as a picture takes its name with signals held off. (A SIGXFSZ still
                // pending when SIGTERM came would be overtaken by it, a lower number.)
                ::kill(pid, SIGPIPE);
                ::kill(pid, SIGXFSZ);
                const int last = LastPicture(folder);
                Eventually([&] { return LastPicture(folder) >= last + 2 || !Ended(pid).empty(); });
                EXPECT_GE(LastPicture(folder), last + 2)
                    << "no picture after SIGPIPE and SIGXFSZ; " << Ended(pid);
            }
            // A tool that ends before its signal was ended by something else: a crash, or
            // another process's signal.
            EXPECT_EQ(Ended(pid), "") << "signal " << s << ": the tool ended before it was sent";
            ::kill(pid, s == 0 ? SIGTERM : s);
        }
        for (auto& [s, pid] : running.runs) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            pid = 0;
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == (s == 0 ? SIGTERM : s))
                << "signal " << s << ": " << HowItEnded(status);
            const fs::path folder = dir / ("signal-" + std::to_string(s));
            for (const auto& e : fs::directory_iterator(folder)) {
                const std::string name = e.path().filename().string();
                EXPECT_TRUE(name[0] == 'f' && name.ends_with(".png"))
                    << "signal " << s << " left " << name;
                if (name[0] == 'f') {
                    EXPECT_EQ(ReadPng(e.path()).size(), 640u * 480u)
                        << "signal " << s << ": " << name << " is not whole";
                }
            }
            fs::remove_all(folder);
        }
    }
}

// Writers of one name side by side, new or replacing a file, with unnamed temporary files or
// hidden names: each succeeds, the name is left holding one writer's whole file (the last to
// take the name), and nothing else is left.
TEST_F(RenderToolTest, WritersOfOneNameSideBySideAllSucceed) {
    constexpr int Writers = 4;
    struct Output {
        const char* what;
        std::vector<std::string> args;  // the name is last
        bool replaces;
    };
    const Output outputs[] = {
        {"a new picture", {"--png", "p"}, false},
        {"a picture replaced", {"--png", "p"}, true},
        {"a new animation", {"--frames", "40", "--gif", "p"}, false},
    };
    for (const std::string& preload : {std::string(), std::string(NO_UNNAMED_FILES)}) {
        SCOPED_TRACE(preload.empty() ? "unnamed temporary files" : "hidden temporary names");
        for (const Output& output : outputs) {
            SCOPED_TRACE(output.what);
            // What each writer makes alone.
            std::vector<std::string> made;
            const fs::path folder = dir / "writers";
            fs::create_directories(folder);
            for (int w = 0; w < Writers; ++w) {
                std::vector<std::string> args = output.args;
                args.insert(args.begin(), {"--angles", std::to_string(w * 10) + ",0,0"});
                int status = 0;
                ::waitpid(Start(folder, args, ""), &status, 0);
                ASSERT_EQ(status, 0);
                made.push_back(Slurp(folder / "p"));
                fs::remove(folder / "p");
            }
            for (int round = 0; round < 5; ++round) {
                if (output.replaces) std::ofstream(folder / "p") << "old";
                Runs running;
                for (int w = 0; w < Writers; ++w) {
                    std::vector<std::string> args = output.args;
                    args.insert(args.begin(), {"--angles", std::to_string(w * 10) + ",0,0"});
                    running.runs.push_back({0, Start(folder, args, preload)});
                }
                for (auto& [unused, pid] : running.runs) {
                    int status = 0;
                    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
                    pid = 0;
                    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                        << "round " << round << ": " << HowItEnded(status);
                }
                const std::string last = Slurp(folder / "p");
                EXPECT_NE(std::find(made.begin(), made.end(), last), made.end())
                    << "round " << round << ": not one writer's whole file";
                std::vector<std::string> left;
                for (const auto& e : fs::directory_iterator(folder))
                    left.push_back(e.path().filename().string());
                EXPECT_EQ(left, std::vector<std::string>{"p"}) << "round " << round;
                fs::remove(folder / "p");
            }
            fs::remove_all(folder);
        }
    }
}

// --- The animation ---

struct Gif {
    // Null when the file could not be opened or decoded, so a caller needs one check. The object
    // owns the handle and closes it when it goes.
    GifFileType* file = nullptr;
    explicit Gif(const fs::path& path) {
        int error = 0;
        file = DGifOpenFileName(path.c_str(), &error);
        if (file != nullptr && DGifSlurp(file) != GIF_OK) {
            DGifCloseFile(file, &error);
            file = nullptr;
        }
    }
    ~Gif() {
        int error = 0;
        if (file != nullptr) DGifCloseFile(file, &error);
    }
};

// Checks every picture of the file, each laid over the ones before it, against the pictures
// drawn from `angles`, and the timing and looping a viewer reads.
void ExpectAnimation(const fs::path& path, AngleState angles, int frames, PictureScale scale) {
    const Gif gif(path);
    ASSERT_NE(gif.file, nullptr) << path;
    const int width = scale.Width(), height = scale.Height();
    ASSERT_EQ(gif.file->SWidth, width);
    ASSERT_EQ(gif.file->SHeight, height);
    ASSERT_EQ(gif.file->ImageCount, frames);
    const ColorMapObject* map = gif.file->SColorMap;
    ASSERT_NE(map, nullptr);

    const SavedImage& first = gif.file->SavedImages[0];
    bool loops = false;
    for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
        const ExtensionBlock& b = first.ExtensionBlocks[i];
        const ExtensionBlock& data = first.ExtensionBlocks[i + 1];
        loops = loops || (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
                          std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0 && data.ByteCount == 3 &&
                          data.Bytes[0] == 1 && data.Bytes[1] == 0 && data.Bytes[2] == 0);
    }
    EXPECT_TRUE(loops) << "no application extension that repeats the animation forever";

    Solid solid;
    solid.Angles = angles;
    Picture expected(scale);
    std::vector<Pixel> shown(size_t(width) * height, 0);
    for (int f = 0; f < frames; ++f) {
        RotateStep(solid);
        DrawFrame(solid, expected);
        GraphicsControlBlock control{};
        ASSERT_EQ(DGifSavedExtensionToGCB(gif.file, f, &control), GIF_OK) << f;
        EXPECT_EQ(control.DelayTime, 5) << f;
        EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT) << f;
        const SavedImage& image = gif.file->SavedImages[f];
        const GifImageDesc& d = image.ImageDesc;
        ASSERT_TRUE(d.Left >= 0 && d.Top >= 0 && d.Left + d.Width <= width &&
                    d.Top + d.Height <= height);
        for (int y = 0; y < d.Height; ++y) {
            for (int x = 0; x < d.Width; ++x) {
                const int index = image.RasterBits[y * d.Width + x];
                ASSERT_LT(index, map->ColorCount);
                if (index == control.TransparentColor) continue;
                const GifColorType c = map->Colors[index];
                shown[(d.Top + y) * width + d.Left + x] =
                    0xFF000000u | c.Red << 16 | c.Green << 8 | c.Blue;
            }
        }
        ASSERT_TRUE(std::equal(shown.begin(), shown.end(), expected.Data())) << "picture " << f + 1;
    }
}

TEST_F(RenderToolTest, GifHoldsTheWholeCycleAtTheProgramsCadenceAndLoops) {
    const Result r = Run("--angles 10,20,30 --gif " + Path("a.gif"));
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectAnimation(dir / "a.gif", {10, 20, 30}, 360);
    // The whole cycle ends where it began, so the loop has no seam.
    const auto last = Lines(Run("--angles 10,20,30 --frames 360 --state").out);
    // 360 steps of 2, 1 and 3 degrees are 720, 360 and 1080, which are whole turns on every axis.
    EXPECT_EQ(last.back(), "angles 10 20 30");
}

TEST_F(RenderToolTest, GifOfAFewFramesAndToStandardOutput) {
    ASSERT_EQ(Run("--frames 3 --gif " + Path("a.gif") + " --png " + Path("f%d.png")).status, 0);
    ExpectAnimation(dir / "a.gif", {0, 0, 0}, 3);
    // The animation must have the same bytes whether it goes to a file of its own or to standard
    // output, and whether or not PNG files are written in the same run.
    EXPECT_EQ(Run("--frames 3 --gif -").out, Slurp(dir / "a.gif"));
    EXPECT_EQ(Files(), (std::vector<std::string>{"a.gif", "f1.png", "f2.png", "f3.png"}));
}

TEST_F(RenderToolTest, TheCommittedAnimationIsWhatTheToolMakes) {
    const Result r = Run("--gif -");
    ASSERT_EQ(r.status, 0) << r.err;
    // The strings are compared inside EXPECT_TRUE so that a failure prints the advice below and
    // not two binary files. The match is byte for byte, so a change in drawing, timing or
    // compression means making the committed file again.
    EXPECT_TRUE(r.out == Slurp(SOURCE_DIR "/doc/polyhedra.gif"))
        << "doc/polyhedra.gif is not what the tool makes; make it again with "
           "polyhedra-render --gif doc/polyhedra.gif";
}

// --scale 1 writes the bytes the tool writes without it; a whole scale, the picture at 1 in
// blocks; any other, the picture drawn at that scale, in only the three colours.
TEST_F(RenderToolTest, ScaledPicturesAreBlocksAtWholeScalesAndDrawnAtOthers) {
    const std::string unscaled = ReferencePng();
    ASSERT_EQ(Run("--angles 30,40,50 --scale 1 --png " + Path("1.png")).status, 0);
    EXPECT_TRUE(Slurp(dir / "1.png") == unscaled);

    const Picture one = Expected({30, 40, 50}, 1);
    const Result two = Run("--angles 30,40,50 --scale=2 --png " + Path("2.png"));
    ASSERT_EQ(two.status, 0) << two.err;
    const std::vector<Pixel> blocks = ReadPng(dir / "2.png", 1280, 960);
    ASSERT_EQ(blocks.size(), 1280u * 960u);
    int wrong = 0;
    for (int32_t y = 0; y < 960; ++y)
        for (int32_t x = 0; x < 1280; ++x)
            wrong += blocks[size_t(y) * 1280 + x] != one.At(x / 2, y / 2);
    EXPECT_EQ(wrong, 0);

    // The bounds as written, in any form of the same number.
    for (const char* bound : {"0.25", "00.2500", "+.25", "8", "8.", "08.000"}) {
        EXPECT_EQ(Run(std::string("--state --scale ") + bound).status, 0) << bound;
    }

    ASSERT_EQ(Run("--angles 30,40,50 --scale 1.5 --png " + Path("1.5.png")).status, 0);
    const std::vector<Pixel> drawn = ReadPng(dir / "1.5.png", 960, 720);
    ASSERT_EQ(drawn.size(), 960u * 720u);
    const Picture expected = Expected({30, 40, 50}, 1, *PictureScale::Of(1.5));
    EXPECT_TRUE(std::equal(drawn.begin(), drawn.end(), expected.Data()));

    ASSERT_EQ(Run("--frames 3 --gif " + Path("1.gif")).status, 0);
    EXPECT_TRUE(Run("--frames 3 --scale 1 --gif -").out == Slurp(dir / "1.gif"));
    ASSERT_EQ(Run("--frames 3 --scale 2.5 --gif " + Path("2.5.gif")).status, 0);
    ExpectAnimation(dir / "2.5.gif", {0, 0, 0}, 3, *PictureScale::Of(2.5));
}

}  // namespace
