// Pictures of the editor as a user sees it, written as PNG files into the build's
// "screenshots" folder and checked at known pixels: the margin control with coloured text,
// a block comment, marks, an open list and a tip; the options dialog.
#include <QComboBox>
#include <QDialog>
#include <QListWidget>
#include <QPainter>
#include <cstdlib>

#include "shell/editor/popup_wnd.h"
#include "tests/editor/edit_wnd_fixture.h"
#include "tests/shell/screenshot_folder.h"

namespace {

bool Near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 && std::abs(a.blue() - b.blue()) < 12;
}

// Whether the rectangle of the picture holds a pixel of about that colour.
bool HasColour(const QImage& image, const QRect& area, const QColor& colour) {
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (Near(image.pixelColor(x, y), colour)) return true;
    return false;
}

using EditorScreenshot = EditWndTestBase<CQRMarginEditCtrl>;

} // namespace

TEST_F(EditorScreenshot, ControlWithColoursMarksListAndTip) {
    m_formater.m_words = {"f", "first", "format", "free"};
    m_window->resize(480, 260);
    SetText("if x = 1\r\n   y = f(2) // tip\r\n/* a block\r\n   comment */\r\nwhile z\r\n");
    m_edit->SetMark(1, CQRLineMark::kBreakpoint, 1);
    m_edit->SetMark(3, CQRLineMark::kBookmark, 1);
    Select(m_edit->GetRichText().GetTextLength(), m_edit->GetRichText().GetTextLength());
    Type("f");
    m_edit->RunCommand(CQRMarginEditCtrl::kWordList);
    ASSERT_TRUE(m_edit->IsListShown());
    m_edit->GetListBox()->setCurrentRow(0); // "f", whose tip shows
    auto* tipWindow = m_edit->findChild<CQRTipWnd*>("tip");
    ASSERT_TRUE(tipWindow->isVisible());
    QApplication::processEvents();

    // The window, with the list and the tip where they stand on the screen.
    const QPoint origin = m_window->mapToGlobal(QPoint(0, 0));
    const QRect list = m_edit->GetListPopup()->geometry().translated(-origin);
    const QRect tip = tipWindow->geometry().translated(-origin);
    const QRect all = m_window->rect().united(list).united(tip);
    QImage picture(all.size(), QImage::Format_RGB32);
    picture.fill(Qt::darkGray);
    {
        QPainter painter(&picture);
        painter.translate(-all.topLeft());
        painter.drawPixmap(0, 0, m_window->grab());
        painter.drawPixmap(list.topLeft(), m_edit->GetListPopup()->grab());
        painter.drawPixmap(tip.topLeft(), tipWindow->grab());
    }
    ASSERT_TRUE(picture.save(QString::fromStdString(ScreenshotFolder() + "/editor_control.png")));

    // Marks in the margin on their lines, keyword blue and comment green in the text, the
    // list's selected row and the tip's background.
    const QPoint edit = m_edit->mapTo(m_window.get(), QPoint(0, 0)) - all.topLeft();
    const int lineHeight = m_edit->GetLineHeight();
    const int top = edit.y() + m_edit->frameWidth();
    const auto row = [&](int line) { return QRect(edit.x(), top + line * lineHeight, CQRMarginWnd::kWidth, lineHeight); };
    EXPECT_TRUE(HasColour(picture, row(1), QColor(192, 0, 0)));
    EXPECT_FALSE(HasColour(picture, row(0), QColor(192, 0, 0)));
    EXPECT_TRUE(HasColour(picture, row(3), QColor(0, 160, 224)));
    const QRect text(edit.x() + CQRMarginWnd::kWidth + 2, top, 300, lineHeight);
    EXPECT_TRUE(HasColour(picture, text, QColor(0, 0, 255)));                           // "if"
    EXPECT_TRUE(HasColour(picture, text.translated(0, 2 * lineHeight), QColor(0, 128, 0))); // block comment
    EXPECT_TRUE(HasColour(picture, text.translated(0, 3 * lineHeight), QColor(0, 128, 0)));
    const QRect listInPicture = list.translated(-all.topLeft());
    EXPECT_TRUE(HasColour(picture, listInPicture, m_edit->GetListBox()->palette().color(QPalette::Highlight)));
    EXPECT_TRUE(HasColour(picture, tip.translated(-all.topLeft()).adjusted(1, 1, -1, -1),
                          tipWindow->palette().color(QPalette::ToolTipBase)));
}

TEST_F(EditorScreenshot, OptionsDialog) {
    m_edit->SetColorSlot(2, 0x000000FF, 0, 1);
    QImage picture;
    auto driver = WhenModal(QStringLiteral("editorOptions"), [&](QWidget* dialog) {
        dialog->findChild<QListWidget*>(QStringLiteral("classes"))->setCurrentRow(2);
        QApplication::processEvents();
        picture = dialog->grab().toImage();
        static_cast<QDialog*>(dialog)->reject();
    });
    EXPECT_FALSE(m_edit->EditOptions());
    ASSERT_TRUE(driver->done);
    ASSERT_FALSE(picture.isNull());
    ASSERT_TRUE(picture.save(QString::fromStdString(ScreenshotFolder() + "/editor_options.png")));
    // The colour box shows the class's red swatch.
    EXPECT_TRUE(HasColour(picture, picture.rect(), QColor(255, 0, 0)));
}
