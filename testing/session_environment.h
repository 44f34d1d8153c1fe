#pragma once
// The session's environment for a test that starts the toolkit in its own process: the same
// as the harnesses give the programs they start, so that the test meets the same environment
// in CI, on an X11 desktop and on a Wayland one. Of the caller's variables only those that
// testing/x_session.py keeps stay (its reading of testing/kept_variables, asked for at each
// construction: POLYHEDRA_SESSION_KEPT, from the build, runs it); no display, session type,
// runtime directory, session bus or Qt setting of the desktop's reaches the toolkit.
//
// The constructor unsets every other variable and then applies the settings given; the
// destructor puts the whole environment back as it was. It throws std::runtime_error when
// x_session.py gives no answer.

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#ifndef POLYHEDRA_SESSION_KEPT
#error "link the session_environment target, which names the command that keeps the variables"
#endif

extern char** environ;

class SessionEnvironment {
public:
    struct Setting {
        const char* name;
        const char* value;  // nullptr: unset
    };

    explicit SessionEnvironment(std::initializer_list<Setting> settings = {}) {
        const std::vector<std::string> kept = KeptEntries();
        saved_ = Entries();
        Clear();
        for (const std::string& entry : kept) PutEntry(entry);
        for (const Setting& s : settings) Put(s.name, s.value);
    }
    ~SessionEnvironment() {
        Clear();
        for (const std::string& entry : saved_) PutEntry(entry);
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

private:
    static std::vector<std::string> Entries() {
        std::vector<std::string> entries;
        for (char** e = environ; *e != nullptr; ++e) entries.emplace_back(*e);
        return entries;
    }
    static void Clear() {
        for (const std::string& entry : Entries())
            unsetenv(entry.substr(0, entry.find('=')).c_str());
    }
    static void PutEntry(const std::string& entry) {
        const std::size_t eq = entry.find('=');
        setenv(entry.substr(0, eq).c_str(), entry.c_str() + eq + 1, 1);
    }

    // x_session.py's answer: NAME=VALUE for each variable kept, each ended by a NUL.
    static std::vector<std::string> KeptEntries() {
        FILE* pipe = popen(POLYHEDRA_SESSION_KEPT, "r");
        if (pipe == nullptr) throw std::runtime_error("cannot run " POLYHEDRA_SESSION_KEPT);
        std::string out;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        const int status = pclose(pipe);
        if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error(POLYHEDRA_SESSION_KEPT " failed");
        std::vector<std::string> entries;
        for (std::size_t start = 0, end; (end = out.find('\0', start)) != std::string::npos;
             start = end + 1)
            entries.push_back(out.substr(start, end - start));
        return entries;
    }

    std::vector<std::string> saved_;  // the caller's environment, NAME=VALUE
};
