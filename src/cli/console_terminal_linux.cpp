#include "cli/console_terminal.h"

#include <csignal>
#include <sys/ioctl.h>
#include <unistd.h>

namespace oblivo {

bool isTerminal(std::FILE *stream)
{
    return ::isatty(::fileno(stream)) == 1;
}

int terminalColumns(std::FILE *stream)
{
    winsize ws {};
    return ::ioctl(::fileno(stream), TIOCGWINSZ, &ws) == 0 ? int(ws.ws_col) : 0;
}

void installInterruptHandler(void (*handler)(int))
{
    // No SA_RESTART: a blocking read returns so the caller can see the request.
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
}

} // namespace oblivo
