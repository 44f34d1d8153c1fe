#pragma once
// The colour depths the program's pictures can be shown in, checked on X11 before Qt starts and
// on every other platform once it has.

constexpr bool AcceptedDepth(int depth) {
    return depth == 32 || depth == 30 || depth == 24 || depth == 16 || depth == 15;
}
