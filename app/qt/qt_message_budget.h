#pragma once
// Which of Qt's messages reach stderr: the first of each kind, for the first few kinds of a
// run, and then a count. Qt repeats some without end (a keyboard plugin at a device that only
// ends, hundreds of thousands a second) and others by the dozen (painting at a font of no
// size): a few lines tell of them, never a flood.

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>

class QtMessageBudget {
public:
    // How many kinds of message a run passes on, the first of each.
    static constexpr size_t PassedKinds = 3;

    // Whether the message of `category` and `text` is passed on; when not, it is counted. Two
    // messages are of one kind when they differ only in their numbers. Any thread.
    bool Pass(std::string_view category, std::string_view text);
    // How many messages were not passed on; the budget starts again, as for a new run.
    int64_t Finish();

private:
    std::mutex mutex_;
    std::array<size_t, PassedKinds> kinds_{};  // of the kinds passed on
    size_t passed_ = 0;
    int64_t withheld_ = 0;
};
