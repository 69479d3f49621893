#pragma once
#include <sys/types.h>

#include <string>

// Where the local DDE-style services live and who may reach them. Each service is one
// Unix-domain stream socket, named after the service, in a folder only this user can
// enter:
//
//   $XDG_RUNTIME_DIR/kelvara/dde/<service>, or /tmp/kelvara-<uid>/dde/<service> when
//   XDG_RUNTIME_DIR is not set.
//
// Folders are made with mode 0700 and the socket with 0600. A folder of ours that
// another user owns, that others may enter, or that is not a plain folder (a symbolic
// link) is refused rather than used. Besides the modes, the server checks every peer's
// credentials. Failures answer false with a text saying what failed.

// A service name stands as one file name: not empty, no "/", not "." or "..", and short
// enough for a socket address.
bool IsValidDdeServiceName(const std::string& service);

// The socket's path for a service; with `create`, the folders are made when missing.
bool DdeServicePath(const std::string& service, bool create, std::string& path, std::string& error);

// True when the peer of a connected Unix-domain socket runs as `uid`.
bool DdePeerRunsAs(int fd, uid_t uid);

// The listening end of one service. Only one live listener per service: a lock file
// beside the socket is held while it lives, so a second server of the same user (in any
// process) is refused, and a socket file left by a server that died is replaced.
class CDdeListener {
public:
    CDdeListener() = default;
    ~CDdeListener();
    CDdeListener(const CDdeListener&) = delete;
    CDdeListener& operator=(const CDdeListener&) = delete;

    // Listens on the service's socket (non-blocking, close-on-exec).
    bool Open(const std::string& service, std::string& error);
    // Stops listening and removes the socket file.
    void Close();

    int Descriptor() const { return m_fd; }
    const std::string& Path() const { return m_path; }
    // The next waiting connection (non-blocking, close-on-exec), or -1 when none waits.
    // Peers of another user are closed here and never returned. When the process is out
    // of descriptors, the waiting connections are taken with a spare descriptor kept for
    // this and closed, so none stays waiting (and the socket readable) for ever.
    int Accept();
    // Whether the last Accept left connections waiting because no descriptor could be had,
    // not even the spare: the socket stays readable, so the caller must not wait on that
    // alone but try again later. Each Accept first tries to get the spare back; losing it
    // posts an alert once.
    bool Starved() const { return m_starved; }

private:
    // Takes one waiting connection in the spare's place and closes it; false when none
    // could be taken.
    bool RefuseWithSpare();
    void TakeSpare();

    int m_fd = -1;
    int m_spare = -1;
    int m_lock = -1;
    bool m_starved = false;
    bool m_spareLost = false; // its alert was posted
    std::string m_path;
};

// Connects to a service's socket (blocking, close-on-exec); -1 with `error` on failure.
int ConnectDdeService(const std::string& service, std::string& error);
