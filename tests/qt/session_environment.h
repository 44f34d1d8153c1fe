#pragma once
// A hermetic session environment for tests of what the toolkit reads from it: every variable
// the platform choice and the runtime directory read is saved, cleared, and put back as it
// was at the end of the scope, so that a test runs the same from a desktop's terminal as in CI.

#include <array>
#include <cstdlib>
#include <optional>
#include <string>

class SessionEnvironment {
public:
    static constexpr std::array<const char*, 8> kVariables = {
        "DISPLAY",         "WAYLAND_DISPLAY", "XDG_SESSION_TYPE",
        "XDG_RUNTIME_DIR", "QT_QPA_PLATFORM", "QT_QPA_PLATFORM_PLUGIN_PATH",
        "QT_PLUGIN_PATH",  "TMPDIR"};

    SessionEnvironment() {
        for (size_t i = 0; i < kVariables.size(); ++i) {
            const char* value = std::getenv(kVariables[i]);
            if (value != nullptr) saved_[i] = value;
            unsetenv(kVariables[i]);
        }
    }
    ~SessionEnvironment() {
        for (size_t i = 0; i < kVariables.size(); ++i) {
            if (saved_[i])
                setenv(kVariables[i], saved_[i]->c_str(), 1);
            else
                unsetenv(kVariables[i]);
        }
    }
    SessionEnvironment(const SessionEnvironment&) = delete;
    SessionEnvironment& operator=(const SessionEnvironment&) = delete;

    // Sets `name`, or clears it when `value` is null.
    static void Set(const char* name, const char* value) {
        value != nullptr ? setenv(name, value, 1) : unsetenv(name);
    }
    static std::string Get(const char* name) {
        const char* value = std::getenv(name);
        return value == nullptr ? std::string() : value;
    }

private:
    std::array<std::optional<std::string>, kVariables.size()> saved_;
};
