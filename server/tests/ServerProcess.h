#pragma once
// The built sealserver as a process of its own, as an operator starts it: on a free loopback
// port (it says which on standard error), stopped by a signal.

#include <string>
#include <sys/types.h>
#include <vector>

class ServerProcess {
  public:
    // Starts SEALSERVER with --listen 127.0.0.1:0 and args; waits until it listens.
    explicit ServerProcess(const std::vector<std::string>& args = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool Started() const { return m_port > 0; }
    int Port() const { return m_port; }
    pid_t Pid() const { return m_pid; }

    // Sends the signal and waits for the process; its exit status (-1 if a signal ended it).
    int Stop(int signal);
    // Everything it wrote on standard error so far (after Stop: all of it).
    std::string Errors();

  private:
    pid_t m_pid = -1;
    int m_stderr = -1;
    int m_port = 0;
    std::string m_errors;
};

// Runs a program to its end; its exit status.
int RunProgram(const std::vector<std::string>& argv);

// A connection to a loopback port from a given loopback address ("127.0.0.2" is another client
// than "127.0.0.1"), or -1.
int ConnectFrom(int port, const char* from);
