/*
 * Decides for each request whether to start a program directly or to hand the target to the
 * desktop's opener, and maps the outcome to the shell codes. ShellExecuteFile checks the folder
 * first, then an empty name, then an address, and only then looks for the file. What passes ends
 * in Spawn, either as the program itself or as the argument of xdg-open. Spawn tells only whether
 * the process could be started; a detached thread collects its exit status and drops it.
 */
#include "platform/shell_execute.h"

#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace {

const char kOpener[] = "xdg-open";

// A web address or another scheme ("http:", "mailto:"); single letters are no scheme.
bool IsAddress(const std::string& file) {
    // The colon must stand at index 2 or later: "C:\x" (index 1) stays a file name, "mailto:a"
    // (index 6) is an address.
    const size_t colon = file.find(':');
    if (colon == std::string::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(file[0]))) return false;
    for (size_t i = 1; i < colon; ++i) {
        const char c = file[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// "/a/b" gives "/a", "/a" gives "/" rather than an empty text, and a bare name gives ".".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A bare program name is looked up in the folders of PATH, as a shell would.
std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::string folders = path;
    size_t begin = 0;
    // The `<=` keeps an empty last entry, which means the current folder. "/bin:" (size 5) gives
    // "/bin", then at begin 5 the entry "."; begin becomes 6 and the loop ends.
    while (begin <= folders.size()) {
        size_t end = folders.find(':', begin);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = end > begin ? folders.substr(begin, end - begin) : ".";
        const std::string candidate = folder + "/" + name;
        struct stat info {};
        // The regular-file test is needed because a folder's search permission also satisfies
        // X_OK.
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        begin = end + 1;
    }
    return {};
}

// The failure code of a file that cannot be reached.
int MissingFileCode(const std::string& path, int error) {
    // The saved error decides first; then the parent folder is probed. For a missing "/a/b" the
    // code is kShellFileNotFound when "/a" is a folder, else kShellPathNotFound.
    if (error == EACCES || error == EPERM) return kShellAccessDenied;
    if (error == ENOTDIR || !IsFolder(FolderOf(path))) return kShellPathNotFound;
    return kShellFileNotFound;
}

int SpawnErrorCode(int error) {
    switch (error) {
    case ENOENT: return kShellFileNotFound;
    case ENOTDIR: return kShellPathNotFound;
    case EACCES:
    case EPERM: return kShellAccessDenied;
    default: return kShellNoAssociation;
    }
}

// Starts argv[0] (searched on PATH when `search`) in the folder, with every signal at its
// default and none blocked (the program's own threads block their stop signals), and
// leaves a thread that reaps it. 0 on success, else the error number.
int Spawn(const std::vector<std::string>& arguments, const std::string& directory, bool search) {
    // argv needs writable text, and its pointers lead into `copies`, so `copies` must stay
    // unchanged until the spawn call is over.
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // The folder is changed in the child only; the threads of this process keep theirs.
    if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // The mask and the defaults set above take effect only through these flags; without them the
    // child would inherit the caller's blocked signals.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    const int error = search ? ::posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ)
                             : ::posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return error;
    // Without a wait the ended child would remain a zombie. The pid is captured by value because
    // the thread outlives this call.
    std::thread([child] {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return 0;
}

// Any failure to start the opener gives kShellNoAssociation, since its error number concerns
// xdg-open and not the target.
int OpenWithDesktop(const std::string& target, const std::string& directory) {
    // A file name that begins with "-" must not read as an option of the opener.
    const int error = Spawn({kOpener, target[0] == '-' ? "./" + target : target}, directory, true);
    return error == 0 ? kShellExecuteStarted : kShellNoAssociation;
}

} // namespace

// A single pass with two flags: `quoted` keeps blanks inside an argument, and `inArgument` records
// that one has begun even without characters, so `""` yields one empty argument. An unclosed quote
// runs to the end of the text.
std::vector<std::string> SplitCommandArguments(const std::string& parameters) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (size_t i = 0; i < parameters.size(); ++i) {
        const char c = parameters[i];
        if (c == '\\') {
            size_t count = 0;
            while (i < parameters.size() && parameters[i] == '\\') {
                ++count;
                ++i;
            }
            inArgument = true;
            if (i < parameters.size() && parameters[i] == '"') {
                // Three backslashes and a quote give one backslash and a literal quote; two give
                // one backslash and toggle grouping. Either way `i` stands on the quote, which the
                // loop's increment then passes.
                current.append(count / 2, '\\');
                if (count % 2 == 1) {
                    current += '"';
                    continue;
                }
                quoted = !quoted;
                continue;
            }
            current.append(count, '\\');
            // The count stopped one past the run; without this step back the loop's increment
            // would skip the next character.
            --i;
            continue;
        }
        if (c == '"') {
            quoted = !quoted;
            inArgument = true;
            continue;
        }
        if ((c == ' ' || c == '\t') && !quoted) {
            if (inArgument) arguments.push_back(current);
            current.clear();
            inArgument = false;
            continue;
        }
        current += c;
        inArgument = true;
    }
    if (inArgument) arguments.push_back(current);
    return arguments;
}

int ShellExecuteFile(const std::string& operation, const std::string& file, const std::string& parameters,
                     const std::string& directory) {
    if (!directory.empty() && !IsFolder(directory)) return kShellPathNotFound;
    if (file.empty()) return kShellFileNotFound;
    if (IsAddress(file)) return OpenWithDesktop(file, directory);

    // A relative name lies in the given folder; a bare name that is not there may be a
    // program on PATH.
    const bool opening = operation.empty() || ::strcasecmp(operation.c_str(), "open") == 0;
    std::string path = file;
    if (file[0] != '/' && !directory.empty()) path = directory + "/" + file;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // Saved at once, because the calls in FindOnPath may overwrite errno.
        const int error = errno;
        if (opening && file.find('/') == std::string::npos) {
            const std::string found = FindOnPath(file);
            if (!found.empty()) {
                path = found;
                ::stat(path.c_str(), &info);
            } else {
                return MissingFileCode(path, error);
            }
        } else {
            return MissingFileCode(path, error);
        }
    }

    // A folder, or a file without execute permission, goes to the opener instead, and `parameters`
    // is then unused.
    if (opening && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0) {
        std::vector<std::string> arguments{path};
        for (std::string& argument : SplitCommandArguments(parameters)) arguments.push_back(std::move(argument));
        // No PATH search: `path` is already settled, and a second search could start another
        // program of the same name.
        const int error = Spawn(arguments, directory, false);
        return error == 0 ? kShellExecuteStarted : SpawnErrorCode(error);
    }
    return OpenWithDesktop(path, directory);
}
