#include "app/failure.h"

#include "app/quoted_text.h"

std::string FailureText(ToolkitFailure failure, std::string_view detail) {
    std::string text = FailureTexts[static_cast<int32_t>(failure)];
    const size_t at = text.find("{}");
    if (at == std::string::npos) return text;
    // A detail in quotes that holds a control byte, a byte that is not UTF-8 or a quote (a
    // platform's name from the environment) is quoted as every name is, so that the line stays
    // one line; a plain one keeps the text's own quotes.
    const std::string quoted = Quoted(detail);
    const bool plain = quoted.size() == detail.size() + 2;
    if (!plain && at > 0 && text.compare(at - 1, 4, "\"{}\"") == 0) {
        text.replace(at - 1, 4, quoted);
    } else {
        text.replace(at, 2, plain ? std::string(detail) : quoted);
    }
    return text;
}
