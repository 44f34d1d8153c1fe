/*
 * Reduces each message to a hash of its kind and passes a kind once, while slots last; the mutex
 * guards slots and count together.
 */
#include "app/qt/qt_message_budget.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

namespace {

// The kind of a message: its category and its text, each run of digits one '#'.
size_t KindOf(std::string_view category, std::string_view text) {
    std::string key(category);
    key += '\n';
    bool inNumber = false;
    for (const char c : text) {
        const bool digit = c >= '0' && c <= '9';
        if (!digit)
            key += c;
        else if (!inNumber)
            key += '#';
        // Only a run's first digit adds '#', so "12 of 305" becomes "# of #".
        inNumber = digit;
    }
    return std::hash<std::string>{}(key);
}

}  // namespace

bool QtMessageBudget::Pass(std::string_view category, std::string_view text) {
    const size_t kind = KindOf(category, text);
    const std::lock_guard<std::mutex> hold(mutex_);
    // The search stops at passed_: slots beyond it hold zeros or an earlier run's hashes, which
    // must not count as seen.
    const auto seen = kinds_.begin() + static_cast<std::ptrdiff_t>(passed_);
    if (passed_ < PassedKinds && std::find(kinds_.begin(), seen, kind) == seen) {
        kinds_[passed_++] = kind;
        return true;
    }
    ++withheld_;
    return false;
}

int64_t QtMessageBudget::Finish() {
    const std::lock_guard<std::mutex> hold(mutex_);
    passed_ = 0;
    return std::exchange(withheld_, 0);
}
