#pragma once

#include <csignal>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace parlino::testing {

// A program started with its arguments (no shell) for the length of a test. It ends with the
// test process, even when that is killed or aborts; the destructor ends it and waits for it.
class ChildProcess {
public:
    // The program inherits the test's open descriptors. Check running() afterwards.
    explicit ChildProcess(std::vector<std::string> arguments) {
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        m_pid = fork();
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        if (m_pid < 0) {
            std::fprintf(stderr, "cannot start %s\n", arguments[0].c_str());
            m_pid = 0;
        }
    }
    ~ChildProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool running() {
        if (m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) != 0)
            m_pid = 0; // ended (and reaped)
        return m_pid > 0;
    }
    // Whether the program has installed a handler for signal `number` (the caught signals of
    // /proc/<pid>/status): before it has, the signal may end it instead.
    bool catches(int number) const {
        std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
        std::string line;
        while (m_pid > 0 && std::getline(status, line))
            if (line.rfind("SigCgt:", 0) == 0)
                return (std::stoull(line.substr(7), nullptr, 16) >> (number - 1)) & 1;
        return false;
    }
    void signal(int number) const {
        if (m_pid > 0)
            kill(m_pid, number);
    }

private:
    pid_t m_pid = 0;
};

// Runs a program with its arguments (no shell) and waits for it; its exit status, or -1.
inline int runProgram(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace parlino::testing
