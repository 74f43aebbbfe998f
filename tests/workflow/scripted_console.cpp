// A console program that plays a script, for the format driver's tests: "p TEXT" prints
// TEXT (\r \n \b \t \a \0 escapes), "a" reads one input line into the log, "s MS" sleeps,
// "x N" exits with N. The script and log paths come from the environment; the first
// log line holds the arguments.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char **argv)
{
    const char *scriptPath = std::getenv("SCRIPTED_CONSOLE");
    const char *logPath = std::getenv("SCRIPTED_CONSOLE_LOG");
    if (!scriptPath || !logPath)
        return 99;
#ifdef _WIN32
    // The answers' line ends as they were sent, and the log's as on Linux.
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    std::ofstream log(logPath, std::ios::binary);
    log << "args:";
    for (int i = 1; i < argc; ++i)
        log << (i > 1 ? " " : "") << argv[i];
    log << "\n" << std::flush;
    std::ifstream script(scriptPath);
    std::string line;
    while (std::getline(script, line)) {
        if (line.rfind("p ", 0) == 0) {
            std::string out;
            for (size_t i = 2; i < line.size(); ++i) {
                if (line[i] == '\\' && i + 1 < line.size()) {
                    const char e = line[++i];
                    out += e == 'r' ? '\r' : e == 'n' ? '\n' : e == 'b' ? '\b' : e == 't' ? '\t'
                         : e == 'a' ? '\a' : e == '0' ? '\0' : e;
                } else {
                    out += line[i];
                }
            }
            std::fwrite(out.data(), 1, out.size(), stdout);
            std::fflush(stdout);
        } else if (line == "a") {
            std::string answer;
            if (!std::getline(std::cin, answer))
                answer = "<eof>";
            log << "answer:" << answer << "\n" << std::flush;
        } else if (line.rfind("s ", 0) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(line.c_str() + 2)));
        } else if (line.rfind("x ", 0) == 0) {
            return std::atoi(line.c_str() + 2);
        }
    }
    return 0;
}
