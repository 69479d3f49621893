#pragma once
#include <string>
#include <vector>

// The words on the program's command line, read once at start-up.
//
// Each word, first match wins:
// 1. "r" (a leading "/" or "-" allowed; compared as names): the runtime flag;
// 2. "f" in the same way: the full-screen flag;
// 3. a word holding ".ctl" anywhere (exact case): the document, the last one winning;
// 4. a word that names an existing file other than a folder (a ".cfg" import, say): the
//    document too;
// 5. any other word: appended to the command-line flags without its leading "/" or "-".
class CControlCommandLineInfo {
public:
    // One word as it stands on the command line.
    void ParseParam(const std::string& word);

    int m_bFullScreen = 0;
    int m_bRuntime = 0;
    // The document to open; empty for a new document.
    std::string m_strFileName;
};

// Every command-line word that is neither a switch nor a document, in order. The list
// lives for the whole run; any thread may read it.
std::vector<std::string> GetCommandLineFlags();
void AddCommandLineFlag(const std::string& flag);
void ClearCommandLineFlags();

// Set when the program was started with "r": the runtime layout instead of the
// development layout.
bool IsRuntimeMode();
void SetRuntimeMode(bool runtime);
