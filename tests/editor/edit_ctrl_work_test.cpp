// What a change costs the editor: a key typed into a long line, or a Replace All over one,
// colours and scans for block comments around what changed, not the whole line, and
// leaves the colours a fresh colouring of the same text gives. A text past the editor's
// limit is kept whole, read only, and the user told why.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/editor/edit_ctrl_fixture.h"

namespace edit_ctrl_work {

// Counts the bytes the editor hands its formatter to colour or to search for block comments.
class CCountingFormater : public CCaseFormater {
public:
    int ColorText(const char* text, int length, uint16_t* classes) override {
        read += length;
        return CCaseFormater::ColorText(text, length, classes);
    }
    int FindBlockComments(const char* text, int length, std::vector<CQRBlockCommentMark>& marks) override {
        read += length;
        return CCaseFormater::FindBlockComments(text, length, marks);
    }
    int64_t read = 0;
};

class EditCtrlWork : public EditCtrl {
protected:
    void SetUp() override {
        EditCtrl::SetUp();
        m_edit.SetFormater(&m_counting);
    }
    // The slots a second editor, set up alike, gives the same text at once.
    std::string FreshSlots() {
        CFakeEditView view;
        CQREditCtrl fresh{view};
        fresh.Initialize(false);
        for (int slot = 0; slot < kColorSlotCount; ++slot) fresh.SetColorSlot(slot, static_cast<uint32_t>(slot + 1), 0, 0);
        fresh.SetEditorFont(nullptr, 0);
        CCaseFormater formater;
        fresh.SetFormater(&formater);
        fresh.SetText(Text().c_str());
        std::string digits;
        for (int i = 0; i < fresh.GetRichText().GetTextLength(); ++i)
            digits += static_cast<char>('0' + fresh.GetRichText().GetCharFormat(i).color - 1);
        return digits;
    }

    CCountingFormater m_counting;
};

TEST_F(EditCtrlWork, KeysInALongLineLeaveTheColoursAFreshColouringGives) {
    std::string line;
    for (int i = 0; line.size() < 20000; ++i) line += "x" + std::to_string(i) + " = y + 1.5 /* c */ \"s\" ";
    m_edit.SetText(line.c_str());
    const int middle = static_cast<int>(line.find(' ', line.size() / 2)) + 1;
    Select(middle, middle);
    const struct {
        const char* what;
        std::string keys; // typed; "\b" is Backspace
    } steps[] = {
        {"a word and a number", "abc 12 + "},
        {"deleted again", "\b\b\b\b\b\b\b\b\b"},
        {"inside a string", "\""},
        {"the string closed", "\""},
    };
    for (const auto& step : steps) {
        m_counting.read = 0;
        for (char key : step.keys) {
            if (key == '\b') m_edit.OnKeyDown(CQRRichText::kBackspace);
            else m_edit.OnChar(std::string(1, key));
        }
        // A quote changes the rest of the line, which is read again (in growing pieces, a
        // few times over at most); any other key only what lies around it.
        const int64_t rest = static_cast<int64_t>(line.size()) - middle;
        EXPECT_LT(m_counting.read, step.keys == "\"" ? 4 * rest + 4096 : 4096) << step.what;
        EXPECT_EQ(Slots(), FreshSlots()) << step.what;
    }
    EXPECT_EQ(Text(), line.substr(0, static_cast<size_t>(middle)) + "\"\"" + line.substr(static_cast<size_t>(middle)));
}

TEST_F(EditCtrlWork, ReplaceAllInALineOfBlockCommentsIsOneUndoStep) {
    std::string line;
    while (line.size() < 16384) line += "a /* b */ c + ";
    m_edit.SetText(line.c_str());
    CQRFindState find;
    find.m_strFind = "c";
    find.m_strReplace = "dd";
    find.m_bWholeWord = true;
    m_counting.read = 0;
    ASSERT_TRUE(m_edit.ReplaceAll(find, false));
    const int64_t matches = static_cast<int64_t>(line.size() / 14);
    EXPECT_LT(m_counting.read, 64 * matches);
    EXPECT_EQ(Slots(), FreshSlots());
    EXPECT_TRUE(m_edit.Undo());
    EXPECT_EQ(Text(), line);
}

TEST_F(EditCtrl, ATextPastTheLimitIsKeptReadOnlyAndTheUserToldWhy) {
    m_edit.GetRichText().SetLimitText(64);
    const std::string text(100, 'a');
    m_edit.SetText(text.c_str());
    EXPECT_EQ(Text(), text);
    EXPECT_TRUE(m_edit.IsTooLong());
    ASSERT_EQ(m_view.warnings.size(), 1u);
    EXPECT_NE(m_view.warnings[0].find("read only"), std::string::npos) << m_view.warnings[0];
    Type("b");
    m_edit.OnKeyDown(CQRRichText::kDelete);
    EXPECT_EQ(Text(), text);
    // A text within the limit is edited again.
    m_edit.SetText("short");
    EXPECT_FALSE(m_edit.IsTooLong());
    Type("b");
    EXPECT_EQ(Text(), "bshort");
    EXPECT_EQ(m_view.warnings.size(), 1u);
}

} // namespace edit_ctrl_work
