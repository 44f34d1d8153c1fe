#pragma once
// The colour depths the program's pictures can be shown in, checked on X11 before Qt starts and
// on every other platform once it has. 32 is what Qt's Wayland and offscreen screens report; 30
// is deep colour (10 bits a channel), where Qt's painting shows the canvas (the shared-memory
// present takes 24 and 32 only).

constexpr bool AcceptedDepth(int depth) {
    return depth == 32 || depth == 30 || depth == 24 || depth == 16 || depth == 15;
}
