/*
 * Starts a program with posix_spawn, follows its standard error through a pipe and reaps it with
 * waitpid. The constructor reads the pipe until the listening line yields the port; Stop and
 * Errors go on filling the same m_errors from it. A positive m_pid means a child still to be
 * waited for, and Stop resets it, so the destructor kills only a server that was not stopped
 * before.
 */
#include "server/tests/ServerProcess.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// argv must hold at least the program, given as a path, since posix_spawn does not search PATH. A
// negative stderrFd leaves the child on the caller's standard error. Gives -1 if the spawn fails.
pid_t Spawn(const std::vector<std::string>& argv, int stderrFd) {
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stderrFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, stderrFd, STDERR_FILENO);
    }
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int StatusOf(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

ServerProcess::ServerProcess(const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return;
    }
    std::vector<std::string> argv{SEALSERVER, "--listen", "127.0.0.1:0"};
    argv.insert(argv.end(), args.begin(), args.end());
    // Both pipe ends are close-on-exec, so the child keeps just the copy on its standard error.
    // Closing the write end here lets read report the end of the output once the child's copy is
    // closed.
    m_pid = Spawn(argv, fds[1]);
    ::close(fds[1]);
    // Stored before m_pid is checked, so that the destructor closes it after a failed start too.
    m_stderr = fds[0];
    if (m_pid < 0) {
        return;
    }
    // The sanitizer build starts slowly: a generous wait for the line that names the port.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const std::string marker = "listening on http://127.0.0.1:";
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{m_stderr, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = ::read(m_stderr, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        m_errors.append(buffer, static_cast<std::size_t>(got));
        if (const std::size_t at = m_errors.find(marker); at != std::string::npos) {
            const std::size_t end = m_errors.find('/', at + marker.size());
            if (end != std::string::npos) {
                m_port = std::stoi(m_errors.substr(at + marker.size(), end - at - marker.size()));
                break;
            }
        }
    }
}

ServerProcess::~ServerProcess() {
    if (m_pid > 0) {
        Stop(SIGKILL);
    }
    if (m_stderr >= 0) {
        ::close(m_stderr);
    }
}

int ServerProcess::Stop(int signal) {
    if (m_pid <= 0) {
        return -1;
    }
    ::kill(m_pid, signal);
    const int status = StatusOf(m_pid);
    // Reset before Errors, which then allows 100 ms for each further piece of output instead of
    // taking only what is already in the pipe.
    m_pid = -1;
    Errors();
    return status;
}

std::string ServerProcess::Errors() {
    if (m_stderr >= 0) {
        char buffer[4096];
        for (;;) {
            pollfd p{m_stderr, POLLIN, 0};
            if (::poll(&p, 1, m_pid > 0 ? 0 : 100) <= 0) {
                break;
            }
            const ssize_t got = ::read(m_stderr, buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            m_errors.append(buffer, static_cast<std::size_t>(got));
        }
    }
    return m_errors;
}

int RunProgram(const std::vector<std::string>& argv) {
    const pid_t pid = Spawn(argv, -1);
    return pid < 0 ? -1 : StatusOf(pid);
}

int ConnectFrom(int port, const char* from) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // sin_port stays 0, so the system picks the source port; the bind fixes only the address the
    // server sees.
    sockaddr_in source{};
    source.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &source.sin_addr);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}
