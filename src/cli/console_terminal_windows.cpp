/*
 * Windows side of the console helpers: a console handle behind the stream marks a terminal, the
 * width is that of the visible window, and console control events are forwarded to the one stored
 * handler.
 */
#include "cli/console_terminal.h"

#include <windows.h>

#include <io.h>

namespace oblivo {

namespace {
void (*g_handler)(int) = nullptr;

BOOL WINAPI onConsoleControl(DWORD event)
{
    if (!g_handler)
        return FALSE;
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        g_handler(int(event));
        return TRUE;
    default:
        return FALSE;
    }
}

HANDLE consoleOf(std::FILE *stream)
{
    return HANDLE(_get_osfhandle(_fileno(stream)));
}
} // namespace

bool isTerminal(std::FILE *stream)
{
    DWORD mode = 0;
    return GetConsoleMode(consoleOf(stream), &mode) != 0;
}

int terminalColumns(std::FILE *stream)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(consoleOf(stream), &info))
        return 0;
    // Both edges are inclusive: Left 0 and Right 119 give 120 columns.
    return info.srWindow.Right - info.srWindow.Left + 1;
}

void installInterruptHandler(void (*handler)(int))
{
    g_handler = handler;
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

} // namespace oblivo
