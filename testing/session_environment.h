#pragma once
// The session's environment for a test that starts the toolkit in its own process: the same
// as the harnesses give the programs they start (testing/x_session.sh), so that the test meets
// the same environment in CI, on an X11 desktop and on a Wayland one. Of the caller's
// variables only those testing/kept_variables lists stay (POLYHEDRA_KEPT_VARIABLES, from the
// build: NAME or NAME* for a prefix, ':' between them); no display, session type, runtime
// directory, session bus or Qt setting of the desktop's reaches the toolkit.
//
// The constructor unsets every other variable and then applies the settings given; the
// destructor puts the whole environment back as it was.

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#ifndef POLYHEDRA_KEPT_VARIABLES
#error "link the session_environment target, which names the variables a session keeps"
#endif

extern char** environ;

class SessionEnvironment {
public:
    struct Setting {
        const char* name;
        const char* value;  // nullptr: unset
    };

    explicit SessionEnvironment(std::initializer_list<Setting> settings = {}) {
        for (char** e = environ; *e != nullptr; ++e) saved_.emplace_back(*e);
        for (const std::string& entry : saved_) {
            const std::string name = entry.substr(0, entry.find('='));
            if (!Kept(name)) unsetenv(name.c_str());
        }
        for (const Setting& s : settings) Put(s.name, s.value);
    }
    ~SessionEnvironment() {
        std::vector<std::string> names;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string_view entry(*e);
            names.emplace_back(entry.substr(0, entry.find('=')));
        }
        for (const std::string& name : names) unsetenv(name.c_str());
        for (const std::string& entry : saved_) {
            const std::size_t eq = entry.find('=');
            setenv(entry.substr(0, eq).c_str(), entry.c_str() + eq + 1, 1);
        }
    }
    SessionEnvironment(const SessionEnvironment&) = delete;
    SessionEnvironment& operator=(const SessionEnvironment&) = delete;

    // Sets the variable, or unsets it for nullptr, until this object goes.
    void Set(const char* name, const char* value) { Put(name, value); }

    // The same, from code that holds no SessionEnvironment of its own while one lives.
    static void Put(const char* name, const char* value) {
        value != nullptr ? setenv(name, value, 1) : unsetenv(name);
    }
    static std::string Get(const char* name) {
        const char* value = std::getenv(name);
        return value == nullptr ? std::string() : value;
    }

    // Whether a session keeps the caller's variable `name`.
    static bool Kept(std::string_view name) {
        std::string_view list = POLYHEDRA_KEPT_VARIABLES;
        while (!list.empty()) {
            const std::size_t end = std::min(list.find(':'), list.size());
            const std::string_view pattern = list.substr(0, end);
            list.remove_prefix(std::min(end + 1, list.size()));
            if (pattern.ends_with('*') ? name.starts_with(pattern.substr(0, pattern.size() - 1))
                                       : name == pattern)
                return true;
        }
        return false;
    }

private:
    std::vector<std::string> saved_;  // the caller's environment, NAME=VALUE
};
