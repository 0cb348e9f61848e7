#pragma once
// One desktop program per home. The first program takes the home's lock before it builds any
// window and listens on a local socket in the home; a program started again on that home finds
// the lock taken, asks the running one through the socket to bring its window forward, and ends
// without showing anything of its own.

#include <QLocalServer>
#include <QObject>
#include <chrono>
#include <filesystem>
#include <memory>

#include "core/home_lock.h"

class QLocalSocket;

namespace kopirel {

class ProgramInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        First,       // this program holds the home's lock and listens for later starts
        HandedOver,  // another program holds it and was asked to come forward
        Busy,        // another program holds it and did not answer
        Failed,      // the lock file could not be used at all (error() says why)
    };

    explicit ProgramInstance(std::filesystem::path home, QObject* parent = nullptr);

    // Takes the lock, or hands over to the program that holds it; waits up to `wait` for a
    // holder that does not answer (one that is ending) to let go.
    Claim claim(std::chrono::milliseconds wait);
    // The lock after Claim::First, for the owner of the kept list.
    std::unique_ptr<HomeLock> takeLock() { return std::move(lock); }
    long holder() const { return holderPid; }
    int error() const { return lockError; }

signals:
    // A later start on this home asked for the window.
    void comeForward();

private:
    void listen();
    void readRequest(QLocalSocket& socket);

    std::filesystem::path home;
    QLocalServer server;
    std::unique_ptr<HomeLock> lock;
    long holderPid = 0;
    int lockError = 0;
};

// The local socket of `home`: home/"kopirel.socket", or a name in the temporary folder derived
// from the home when that path is too long for a socket address.
QString instanceSocketName(const std::filesystem::path& home);

}  // namespace kopirel
