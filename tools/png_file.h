#pragma once
// Writing a picture as a PNG file.

#include <string>

#include "render/picture.h"

// Writes `picture` as an 8-bit RGB PNG at `path`, through a temporary file in the same folder
// that is renamed into place, so that `path` is never left half-written. On failure returns
// false, removes the temporary file and sets `error` to a description of what failed.
bool WritePng(const Picture& picture, const std::string& path, std::string& error);
