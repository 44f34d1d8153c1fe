/*
 * Lends RunProgram a toolkit; its result becomes the exit status.
 */
#include "app/shell.h"

int main() {
    const auto toolkit = MakeToolkit();
    return RunProgram(*toolkit);
}
