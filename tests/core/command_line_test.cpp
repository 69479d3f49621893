// The words of the program's command line.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(CommandLine, WordsBecomeSwitchesTheDocumentOrFlags) {
    CTempDir dir;
    const std::string import = dir.Path() + "old.cfg";
    std::ofstream(import) << "x";
    struct SCase {
        std::vector<std::string> words;
        int runtime;
        int fullScreen;
        std::string document;
        std::vector<std::string> flags;
    };
    const SCase cases[] = {
        {{"r", "-F"}, 1, 1, "", {}},
        {{"/R", "f"}, 1, 1, "", {}},
        // Compared as names: longer words are flags, without their mark.
        {{"-x", "rr", "/f2", "--version2"}, 0, 0, "", {"x", "rr", "f2", "-version2"}},
        // ".ctl" anywhere, exact case; the last document wins; paths keep their "/".
        {{"/tmp/a.ctl", "b.ctl.bak", "c.CTL"}, 0, 0, "b.ctl.bak", {"c.CTL"}},
        // A word naming an existing file is the document; a missing one is a flag.
        {{import, dir.Path() + "missing.cfg"}, 0, 0, import, {dir.Path().substr(1) + "missing.cfg"}},
        // A folder is no document.
        {{dir.Path()}, 0, 0, "", {dir.Path().substr(1)}},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.words.front());
        ClearCommandLineFlags();
        CControlCommandLineInfo info;
        for (const std::string& word : test.words) info.ParseParam(word);
        EXPECT_EQ(info.m_bRuntime, test.runtime);
        EXPECT_EQ(info.m_bFullScreen, test.fullScreen);
        EXPECT_EQ(info.m_strFileName, test.document);
        EXPECT_EQ(GetCommandLineFlags(), test.flags);
    }
    ClearCommandLineFlags();
}

} // namespace
