#pragma once
// Writing a picture as a PNG file.

#include <string>

#include "render/picture.h"

// Writes `picture` as an 8-bit RGB PNG to `name`, taken as OutputFile takes it ("-" is
// standard output; a regular file is replaced atomically, never left half-written). On failure
// returns false and sets `error` to one line saying what failed.
bool WritePng(const Picture& picture, const std::string& name, std::string& error);
