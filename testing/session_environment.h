#pragma once
// The session's environment, as far as the toolkit reads it: which platform Qt takes, which
// display it reaches (X11 or Wayland, by name, by session type or by the runtime directory's
// socket) and how it scales. A test that starts the toolkit holds one of these, so that it
// meets the same environment in CI, on an X11 desktop and on a Wayland one.
//
// The constructor clears every variable of kVariables and then applies the settings given;
// the destructor puts back every variable it or Set() touched, as it was.

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class SessionEnvironment {
public:
    static constexpr const char* kVariables[] = {
        "DISPLAY",
        "WAYLAND_DISPLAY",
        "WAYLAND_SOCKET",
        "XDG_SESSION_TYPE",
        "XDG_RUNTIME_DIR",
        "QT_QPA_PLATFORM",
        "QT_PLUGIN_PATH",
        "QT_QPA_PLATFORM_PLUGIN_PATH",
        "QT_QPA_PLATFORMTHEME",
        "QT_STYLE_OVERRIDE",
        "QT_SCALE_FACTOR",
        "QT_SCREEN_SCALE_FACTORS",
        "QT_ENABLE_HIGHDPI_SCALING",
        "QT_FONT_DPI",
        "TMPDIR",
    };

    struct Setting {
        const char* name;
        const char* value;  // nullptr: unset
    };

    explicit SessionEnvironment(std::initializer_list<Setting> settings = {}) {
        for (const char* name : kVariables) Set(name, nullptr);
        for (const Setting& s : settings) Set(s.name, s.value);
    }
    ~SessionEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }
    SessionEnvironment(const SessionEnvironment&) = delete;
    SessionEnvironment& operator=(const SessionEnvironment&) = delete;

    // Sets the variable, or unsets it for nullptr, until this object goes.
    void Set(const char* name, const char* value) {
        Save(name);
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

    // Sets or unsets (nullptr) a variable of kVariables, which the constructor has saved
    // already, from code that holds no SessionEnvironment of its own.
    static void Put(const char* name, const char* value) {
        value != nullptr ? setenv(name, value, 1) : unsetenv(name);
    }
    static std::string Get(const char* name) {
        const char* value = std::getenv(name);
        return value == nullptr ? std::string() : value;
    }

private:
    void Save(const char* name) {
        for (const auto& [saved, value] : saved_)
            if (saved == name) return;
        const char* value = std::getenv(name);
        saved_.emplace_back(name,
                            value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
