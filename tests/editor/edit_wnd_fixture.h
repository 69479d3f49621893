#pragma once
// The editor widgets on the offscreen platform: a shown window holding one control, the
// generic formatter with a few words and tips, and helpers to type and to read the text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>
#include <string>

#include "shell/editor/generic_formater.h"
#include "shell/editor/margin_edit_ctrl.h"
#include "tests/shell/dialog_driver.h"
#include "tests/shell/shell_fixture.h"

// Words of the completion list and their tips.
class CTipFormater : public CQRGenericFormater {
public:
    CTipFormater() {
        SetCaseSensitive(1);
        SetLineComment("//");
        SetBlockComment("/*", "*/");
        SetStringDelimiters("\"");
        SetOperators("=+-*/(),");
        AddKeyword("if", 1);
        AddKeyword("while", 1);
        AddKeyword("Sin", 256);
        AddKeyword("f", 256);
        AddTip("f", "f(x, y): the test function");
        AddTip("Sin", "Sin(angle)");
    }
    void GetWordList(std::vector<std::string>& words) override { words = m_words; }
    std::vector<std::string> m_words;
};

template <typename Control>
class EditWndTestBase : public ::testing::Test {
public:
    EditWndTestBase() {
        TestApplication();
        m_window = std::make_unique<QWidget>();
        m_window->resize(400, 300);
        auto* layout = new QVBoxLayout(m_window.get());
        m_edit = new Control(m_window.get());
        m_edit->setObjectName(QStringLiteral("edit"));
        layout->addWidget(m_edit);
        m_edit->SetFormater(&m_formater);
        m_edit->Initialize(false);
        m_window->show();
        m_window->activateWindow();
        m_edit->setFocus();
        QApplication::processEvents();
    }
    ~EditWndTestBase() override {
        m_window.reset();
        QApplication::processEvents();
    }
    const std::string& Text() { return m_edit->GetRichText().GetText(); }
    void SetText(const std::string& text) { m_edit->SetText(text.c_str()); }
    void Select(int start, int end) { m_edit->GetRichText().SetSel(start, end); }
    std::pair<int, int> Sel() {
        int start = 0;
        int end = 0;
        m_edit->GetRichText().GetSel(start, end);
        return {start, end};
    }
    void Type(const char* text) { QTest::keyClicks(m_edit, QString::fromUtf8(text)); }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(m_edit, key, modifiers); }
    // Runs what the keys posted (commands go through the event loop).
    static void Settle() {
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    // The viewport point of a character.
    QPoint PointOf(int position) {
        int x = 0;
        int y = 0;
        m_edit->PosFromChar(position, x, y);
        return QPoint(x + 1, y + m_edit->GetLineHeight() / 2);
    }

    CTipFormater m_formater;
    std::unique_ptr<QWidget> m_window;
    Control* m_edit = nullptr;
};
