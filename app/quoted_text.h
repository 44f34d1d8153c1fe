#pragma once
// A name or an argument as the programs' messages show it: in single quotes, as a shell reads
// it back, with every byte that is a control or not part of a printable UTF-8 character
// written as an escape in $'...' (\n, \t, \033, \377), so that a message stays one line and
// no escape sequence reaches the terminal. A ' in the text reads '\''.
//
//   Quoted("a b")        'a b'
//   Quoted("a\nb")       'a'$'\n''b'
//   Quoted("\x1b]0;x")   ''$'\033'']0;x'

#include <string>
#include <string_view>

std::string Quoted(std::string_view text);
