// How both programs' messages show a name or an argument: one line, no escape sequence.

#include "app/quoted_text.h"

#include <gtest/gtest.h>

#include <string>

#include "app/command_line.h"
#include "app/failure.h"

namespace {

TEST(QuotedText, ControlsAndBytesThatAreNotUtf8AreEscaped) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "''"},
        {"plain name.png", "'plain name.png'"},
        {"it's", "'it'\\''s'"},
        {"a\nb", "'a'$'\\n''b'"},
        {"\x1b]0;title\a", "''$'\\033'']0;title'$'\\a'"},
        {"tab\there\r\x7f", "'tab'$'\\t''here'$'\\r\\177'"},
        {"Ελληνικά 多面体 \xf0\x9f\x98\x80", "'Ελληνικά 多面体 \xf0\x9f\x98\x80'"},
        // Not UTF-8: a lone byte, a cut sequence, an overlong form, a surrogate, past U+10FFFF.
        {"\xff", "''$'\\377'"},
        {"\xe2\x82", "''$'\\342\\202'"},
        {"\xc0\xaf", "''$'\\300\\257'"},
        {"\xed\xa0\x80", "''$'\\355\\240\\200'"},
        {"\xf4\x90\x80\x80", "''$'\\364\\220\\200\\200'"},
        // Printable as UTF-8 but a control, or a line's end: U+0085, U+009B, U+2028.
        {"a\xc2\x85"
         "b\xc2\x9b\xe2\x80\xa8",
         "'a'$'\\302\\205''b'$'\\302\\233\\342\\200\\250'"},
    };
    for (const auto& [text, quoted] : cases) EXPECT_EQ(Quoted(text), quoted) << quoted;
}

// The window program's own line for an argument it does not know.
TEST(QuotedText, TheWindowProgramsUnknownArgumentIsOneLine) {
    const char* argv[] = {"polyhedra", "--x\n\x1b]0;y\a"};
    testing::internal::CaptureStderr();
    EXPECT_EQ(AnswerCommandLine(2, argv), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "polyhedra: unknown argument '--x'$'\\n\\033'']0;y'$'\\a' (try polyhedra --help)\n");
}

// A failure's detail from the environment (QT_QPA_PLATFORM) keeps the line one line.
TEST(QuotedText, AFailuresDetailWithControlsIsQuoted) {
    EXPECT_EQ(FailureText(ToolkitFailure::UnsupportedPlatform, "eglfs"),
              "the platform \"eglfs\" is not supported; QT_QPA_PLATFORM may name xcb or wayland");
    EXPECT_EQ(FailureText(ToolkitFailure::UnsupportedPlatform, "a\n\x1b]0;x"),
              "the platform 'a'$'\\n\\033'']0;x' is not supported; QT_QPA_PLATFORM may name xcb "
              "or wayland");
    EXPECT_EQ(FailureText(ToolkitFailure::CannotCreateSlider, "2"), "cannot create slider 2");
}

}  // namespace
