#pragma once
#include <string>
#include <vector>

// Starts a program or opens a document for a script, as a desktop shell would, without
// waiting for it. Nothing passes through a command interpreter: a program file is
// started directly with its parameters split into arguments (SplitCommandArguments);
// every other file, a web address and every operation other than "open" go to the
// desktop's opener ("xdg-open") with the file as its one argument. The started process
// runs in the given folder (the current one when empty) with default signal handling,
// and is reaped when it ends.
//
// The result follows the shell convention that scripts test: above 32 on success,
// else one of the codes below.
inline constexpr int kShellExecuteStarted = 33;
inline constexpr int kShellFileNotFound = 2;
inline constexpr int kShellPathNotFound = 3;
inline constexpr int kShellAccessDenied = 5;
inline constexpr int kShellNoAssociation = 31;

int ShellExecuteFile(const std::string& operation, const std::string& file, const std::string& parameters,
                     const std::string& directory);

// Splits a parameter text into arguments: blanks and tabs separate them; double quotes
// group (and are removed); a backslash escapes a double quote (2n backslashes before a
// quote give n and the quote groups, 2n + 1 give n and a literal quote); other
// backslashes are kept. Nothing else is special: no variables, no wildcards.
std::vector<std::string> SplitCommandArguments(const std::string& parameters);
