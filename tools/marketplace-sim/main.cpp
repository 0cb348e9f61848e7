// marketplace-sim: the loopback marketplace. See README.md beside this file.

#include <pthread.h>
#include <sys/prctl.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "sim_options.h"
#include "sim_server.h"

// In a ThreadSanitizer build of the tree: cpp-httplib comes prebuilt and uninstrumented, so the
// guard of the regexes it makes once (parsing a request's headers and multipart bodies) is
// invisible, and two request threads matching with one of them look like a race inside the
// library. The simulator plays the platform; its own state is guarded by its mutexes, and the
// sanitizer pass is there for the engine.
extern "C" const char* __tsan_default_suppressions();
extern "C" const char* __tsan_default_suppressions() {
    return "race:libcpp-httplib.so\n";
}

namespace {

bool writeWhole(const std::string& path, const std::string& text) {
    std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file) return false;
        file << text;
        if (!file.flush()) return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    return !error;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kopirel::sim;
    Options options;
    std::string message;
    switch (parseOptions(argc, argv, options, message)) {
        case ParseOutcome::Help:
            std::fputs(helpText(), stdout);
            return 0;
        case ParseOutcome::Error:
            std::fprintf(stderr, "marketplace-sim: %s\n", message.c_str());
            return 2;
        case ParseOutcome::Run:
            break;
    }
    if (options.credentials.empty()) {
        std::fputs(
            "marketplace-sim: no credentials given; the gateway answers every call with an error reply\n",
            stderr);
    }

    // SIGTERM and SIGINT are taken by sigwait below; every thread started from here inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    // Answers are due a fixed time after their request arrived. The kernel may let a timed wait
    // run late by the thread's timer slack (50 us by default) to group wake-ups; the simulator
    // wants its answer times as exact as the machine allows. Threads started below inherit this.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);

    MarketplaceServer server(options);
    if (!server.start()) {
        std::fprintf(stderr, "marketplace-sim: cannot listen on 127.0.0.1:%d%s\n", options.port,
                     options.redirectListener ? " or on 127.0.0.2" : "");
        return 1;
    }
    if (!options.writeAddresses.empty() && !writeWhole(options.writeAddresses, server.addressesIni())) {
        std::fprintf(stderr, "marketplace-sim: cannot write %s\n", options.writeAddresses.c_str());
        server.stop();
        return 1;
    }
    std::printf("port %d\n", server.port());
    if (options.redirectListener)
        std::printf("redirect-listener %s\n", server.redirectListenerBase().c_str());
    if (options.printAddresses) std::fputs(server.addressesIni().c_str(), stdout);
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    server.stop();
    if (options.verbose) std::fprintf(stderr, "marketplace-sim: stopped by signal %d\n", received);
    return 0;
}
