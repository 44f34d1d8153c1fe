#include "app/quoted_text.h"

#include <cstddef>
#include <cstdint>

namespace {

// The length of the printable character that starts at text[at]: 1 for printable ASCII, 2 to
// 4 for a well-formed UTF-8 sequence that is not a control; 0 for a byte to escape.
size_t PrintableAt(std::string_view text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead >= 0x20 && lead < 0x7F) return 1;
    if (lead < 0xC2 || lead > 0xF4) return 0;  // ASCII controls, continuations, overlong leads
    const size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (at + length > text.size()) return 0;
    uint32_t point = lead & (0x7Fu >> length);
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return 0;
        point = point << 6 | (next & 0x3Fu);
    }
    static constexpr uint32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool wellFormed =
        point >= Least[length] && point <= 0x10FFFF && (point < 0xD800 || point > 0xDFFF);
    // C1 controls, and the two separators that end a line as a newline does.
    const bool control = (point >= 0x80 && point < 0xA0) || point == 0x2028 || point == 0x2029;
    return wellFormed && !control ? length : 0;
}

void AppendEscape(std::string& out, unsigned char byte) {
    static constexpr char Named[] = "abtnvfr";  // \a (7) to \r (13)
    out += '\\';
    if (byte >= 7 && byte <= 13) {
        out += Named[byte - 7];
        return;
    }
    out += static_cast<char>('0' + (byte >> 6));
    out += static_cast<char>('0' + ((byte >> 3) & 7));
    out += static_cast<char>('0' + (byte & 7));
}

}  // namespace

std::string Quoted(std::string_view text) {
    std::string out = "'";
    bool escaping = false;  // inside $'...'
    for (size_t at = 0; at < text.size();) {
        const size_t length = PrintableAt(text, at);
        if (length == 0) {
            if (!escaping) out += "'$'";
            escaping = true;
            AppendEscape(out, static_cast<unsigned char>(text[at++]));
            continue;
        }
        if (escaping) out += "''";
        escaping = false;
        if (text[at] == '\'') {
            out += "'\\''";
        } else {
            out.append(text, at, length);
        }
        at += length;
    }
    out += '\'';
    return out;
}
