#pragma once
// Starts a helper program of a test (a peer server) with pipes to its input and from its
// output.
#include <spawn.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

extern char** environ;

// Runs argv[0] (a full path) with argv; toChild writes to its input, fromChild reads its
// output. Throws std::runtime_error when the program does not start.
inline pid_t SpawnWithPipes(const char* const argv[], int& toChild, int& fromChild) {
    int in[2];
    int out[2];
    if (pipe(in) != 0) throw std::runtime_error("pipe failed");
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    if (spawned != 0) {
        close(in[1]);
        close(out[0]);
        throw std::runtime_error(std::string("the program did not start: ") + argv[0]);
    }
    toChild = in[1];
    fromChild = out[0];
    return pid;
}
