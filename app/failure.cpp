#include "app/failure.h"

std::string FailureText(ToolkitFailure failure, std::string_view detail) {
    std::string text = FailureTexts[static_cast<int32_t>(failure)];
    if (const size_t at = text.find("{}"); at != std::string::npos) text.replace(at, 2, detail);
    return text;
}
