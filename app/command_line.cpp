/*
 * Settles the arguments before any window opens. ReadCommandLine only decides, printing nothing;
 * AnswerCommandLine has Print send that answer to its stream and turns the outcome into an exit
 * status. An empty optional passes through both and tells the caller to go on to the window.
 */
#include "app/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "app/quoted_text.h"

namespace {

constexpr const char* Usage =
    "Usage: polyhedra [--help | --version]\n"
    "Show a regular icosahedron turning with its dual dodecahedron inside, in a window of\n"
    "its own, about twenty pictures a second. Three sliders under the picture set the angles\n"
    "about the x, y and z axes, 0 to 360 degrees; after each change the window title shows\n"
    "the three angles just read.\n"
    "\n"
    "  -h, --help     print this help and exit\n"
    "  --version      print the version and exit\n"
    "With no argument the program opens its window.\n"
    "\n"
    "Keys:\n"
    "  Escape                    held down, ends the program, even while another window\n"
    "                            has the keyboard (on Wayland, only while its own has it)\n"
    "  Tab, Shift+Tab            move the focus to the next or the previous slider\n"
    "  Right, Up / Left, Down    move the focused slider one degree up / down\n"
    "  Page Up / Page Down       ten degrees up / down\n"
    "  Home / End                to 0 / 360 degrees\n"
    "Closing the window ends the program as Escape does.\n"
    "\n"
    "Exit status: 0 after Escape or a close request; 1 when the display or the window\n"
    "cannot be opened or is lost, with one line on stderr saying why; 2 on a bad argument.\n";

// POLYHEDRA_VERSION must expand to a string literal, since the three pieces are joined at compile
// time.
constexpr const char* Version = "polyhedra " POLYHEDRA_VERSION "\n";

// Returns 0 once the text has left the stream's buffer, else 2. The flush matters because a full
// disk may show only then, after fputs has succeeded.
int Print(const std::string& text, std::FILE* stream) {
    if (std::fputs(text.c_str(), stream) >= 0 && std::fflush(stream) == 0) return 0;
    std::fprintf(stderr, "polyhedra: cannot write on standard output: %s\n", std::strerror(errno));
    return 2;
}

}  // namespace

std::optional<CommandLineAnswer> ReadCommandLine(int argc, const char* const* argv) {
    // An argc of 0 counts as no arguments too. Past this line the loop runs at least once, so
    // `answer` is set by the time it becomes a std::string, which must not be built from null.
    if (argc <= 1) return std::nullopt;
    const char* answer = nullptr;
    // Every argument is checked before help or version is given: "--version --help" answers with
    // the version, while "--version -x" is refused with status 2.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Only the whole argument matches, case included, so "--help=all" and an empty argument
        // are both unknown.
        const char* text = arg == "--help" || arg == "-h" ? Usage
                           : arg == "--version"           ? Version
                                                          : nullptr;
        if (text == nullptr) {
            // The first 200 bytes: one line of a length a terminal shows.
            return CommandLineAnswer{"polyhedra: unknown argument " + Quoted(arg.substr(0, 200)) +
                                         " (try polyhedra --help)\n",
                                     true};
        }
        if (answer == nullptr) answer = text;  // the first of them is answered
    }
    return CommandLineAnswer{answer, false};
}

std::optional<int> AnswerCommandLine(int argc, const char* const* argv) {
    const std::optional<CommandLineAnswer> answer = ReadCommandLine(argc, argv);
    if (!answer) return std::nullopt;
    const int status = Print(answer->text, answer->error ? stderr : stdout);
    // A failed write outranks the answer's own status: help that could not be written ends with 2,
    // not 0.
    return status != 0 ? status : answer->Status();
}
