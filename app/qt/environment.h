#pragma once
// The process's environment as the backend reads it.

#include <cstdlib>
#include <string>

// The value of the environment variable `name`; empty when it is unset.
inline std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v == nullptr ? std::string() : std::string(v);
}
