#pragma once
// The few things the command line needs from the console: is a stream a terminal, how
// wide is it, and a handler for Ctrl+C and termination requests.
#include <cstdio>

namespace oblivo {

bool isTerminal(std::FILE *stream);
// Columns of the terminal behind stream; 0 when unknown.
int terminalColumns(std::FILE *stream);
// handler runs on Ctrl+C and on a request to terminate; it only sets flags.
void installInterruptHandler(void (*handler)(int));

} // namespace oblivo
