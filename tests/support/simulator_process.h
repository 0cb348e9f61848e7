#pragma once
// The loopback marketplace (tools/marketplace-sim) as a child process for the suites that run
// real programs against it: started with its flags, its port read from its first line, stopped
// with SIGTERM.

#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace kopirel::test {

struct SimItem {
    int shop = 0;
    int index = 0;
    std::string id;
    std::string price;
    std::string title;
};

// A running simulator process; stopped with SIGTERM by stop() or the destructor. Any server that
// prints "port N" as its first line can be run this way.
class SimulatorProcess {
public:
    SimulatorProcess(std::string program, std::vector<std::string> flags) {
        // The arguments are made before the fork: between fork and exec a threaded process (a
        // suite running Qt WebEngine) may only make async-signal-safe calls, which excludes
        // allocating.
        std::vector<char*> argv{program.data()};
        for (auto& flag : flags) argv.push_back(flag.data());
        argv.push_back(nullptr);
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return;
        const pid_t parent = getpid();
        pid = fork();
        if (pid == 0) {
            // The server ends with the suite, even when the suite crashes: a server left behind
            // would hold the test runner's output open until its time limit.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(127);
            dup2(pipeEnds[1], STDOUT_FILENO);
            close(pipeEnds[0]);
            close(pipeEnds[1]);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(pipeEnds[1]);
        output = pipeEnds[0];
        std::string line = readLine(10000);
        if (line.rfind("port ", 0) == 0) port = std::stoi(line.substr(5));
    }
    ~SimulatorProcess() {
        stop();
        if (output >= 0) close(output);
    }
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    // Sends SIGTERM and returns the exit status (-1 when it did not exit normally).
    int stop() {
        if (pid <= 0) return exitStatus;
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = 0;
        exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return exitStatus;
    }

    std::string readLine(int timeoutMs) {
        std::string line;
        char c = 0;
        while (true) {
            pollfd ready{output, POLLIN, 0};
            if (poll(&ready, 1, timeoutMs) <= 0 || read(output, &c, 1) != 1 || c == '\n') break;
            line += c;
        }
        return line;
    }

    httplib::Client client() const {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(20, 0);
        return c;
    }

    std::vector<SimItem> items() const {
        std::vector<SimItem> result;
        auto reply = client().Get("/_sim/items");
        if (!reply) return result;
        std::istringstream lines(reply->body);
        std::string line;
        while (std::getline(lines, line)) {
            std::vector<std::string> parts;
            std::istringstream fields(line);
            std::string field;
            while (std::getline(fields, field, '\t')) parts.push_back(field);
            if (parts.size() == 7)
                result.push_back({std::stoi(parts[0]), std::stoi(parts[1]), parts[3], parts[4], parts[6]});
        }
        return result;
    }

    // A kopirel list file (title||id||price||address, CR LF) of the first `count` items; `toGbk`
    // turns a UTF-8 title into the list file's GBK.
    void writeListFile(const std::string& path, const std::function<std::string(std::string_view)>& toGbk,
                       std::size_t count = std::numeric_limits<std::size_t>::max()) const {
        std::string text;
        for (const SimItem& item : items()) {
            if (count-- == 0) break;
            text += toGbk(item.title) + "||" + item.id + "||" + item.price +
                    "||http://x.test/item.htm?id=" + item.id + "\r\n";
        }
        std::ofstream(path, std::ios::binary) << text;
    }

    // The simulator's request counter ("requests" of /_sim/stats); -1 when it cannot be read.
    long requestCount() const { return counter("requests"); }
    // One counter of /_sim/stats ("login": the logins it took); 0 when it has not counted any,
    // -1 when the stats cannot be read.
    long counter(const std::string& name) const {
        auto reply = client().Get("/_sim/stats");
        if (!reply) return -1;
        std::istringstream lines(reply->body);
        std::string key;
        long value = 0;
        while (lines >> key >> value) {
            if (key == name) return value;
        }
        return 0;
    }

    int port = 0;

private:
    pid_t pid = -1;
    int output = -1;
    int exitStatus = -1;
};

}  // namespace kopirel::test
