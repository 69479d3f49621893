#pragma once
// An editor control on a fake view, with colour slotDigits that tell every slot apart, and a
// way to read each byte's slot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/editor/edit_ctrl.h"
#include "shell/editor/generic_formater.h"

// Records what the control asks of its window.
class CFakeEditView : public IQREditView {
public:
    void Beep(int kind) override { beeps.push_back(kind); }
    void SetStatusText(const std::string& text) override { status = text; }
    bool HasFocus() const override { return focus; }
    void SetRedraw(bool on) override { redraws.push_back(on); }
    std::string GetClipboardText() override { return clipboard; }
    void SetClipboardText(const std::string& text) override { clipboard = text; }
    void SetDocumentModified() override { ++modified; }
    bool IsKeyWaiting() const override { return keyWaiting; }
    // Rows of rowWidth characters, ten pixels each, when set.
    bool PosFromChar(int position, int& x, int& y) const override {
        x = rowWidth ? position % rowWidth * 10 : 0;
        y = rowWidth ? position / rowWidth : 0;
        return rowWidth != 0;
    }
    int GetClientWidth() const override { return rowWidth * 10; }
    void ScrollCaret() override { ++scrolls; }
    void ShowWarning(const std::string& text) override { warnings.push_back(text); }

    std::vector<int> beeps;
    std::string status;
    bool focus = true;
    std::vector<bool> redraws;
    std::string clipboard;
    int modified = 0;
    bool keyWaiting = false;
    int rowWidth = 0;
    int scrolls = 0;
    std::vector<std::string> warnings;
};

// The generic formatter with a word whose next line is indented further (class 8192) and
// language keywords (class 4096) whose letter case it fixes to upper case.
class CCaseFormater : public CQRGenericFormater {
public:
    CCaseFormater() {
        SetLineComment("//");
        SetBlockComment("/*", "*/");
        SetStringDelimiters("\"");
        SetOperators("=+");
        AddKeyword("IF", 8192 | 1);
        AddKeyword("BEGIN", 4096);
    }
    int FixKeywordCase(std::string& word, uint16_t) override {
        const std::string upper = UpperCaseAscii(word);
        if (upper == word) return 0;
        word = upper;
        return 1;
    }
};

class EditCtrl : public testing::Test {
protected:
    void SetUp() override {
        m_edit.Initialize(false);
        // Slot i shows as colour i + 1, so every slot can be told from its format.
        for (int slot = 0; slot < kColorSlotCount; ++slot) m_edit.SetColorSlot(slot, static_cast<uint32_t>(slot + 1), 0, 0);
        m_edit.SetEditorFont(nullptr, 0); // plain text's look becomes the default format
        m_edit.SetFormater(&m_formater);
    }
    const std::string& Text() { return m_edit.GetRichText().GetText(); }
    void Select(int start, int end) { m_edit.GetRichText().SetSel(start, end); }
    void Type(const std::string& chars) {
        for (char c : chars) m_edit.OnChar(std::string(1, c));
    }
    // Each byte's slot as a digit ("-" for a format of no slot).
    std::string Slots() {
        std::string slotDigits;
        for (int i = 0; i < m_edit.GetRichText().GetTextLength(); ++i) {
            const uint32_t color = m_edit.GetRichText().GetCharFormat(i).color;
            slotDigits += color >= 1 && color <= 10 ? static_cast<char>('0' + color - 1) : '-';
        }
        return slotDigits;
    }

    CFakeEditView m_view;
    CQREditCtrl m_edit{m_view};
    CCaseFormater m_formater;
};
