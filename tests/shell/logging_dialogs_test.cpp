// The local logging dialogs with the File menu's command, and the "Import File:" dialog
// on small files the tests write.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <fstream>

#include "channels/v_channel.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "logging/local_logging.h"
#include "logging/ui/import_dlg.h"
#include "logging/ui/local_logging_dlg.h"
#include "shell/controls/expression_edit.h"
#include "tests/shell/dialog_driver.h"
#include "tests/shell/screenshot_folder.h"
#include "tests/support/channel_with_value.h"

namespace {

template <typename W>
W* Control(QWidget* dialog, int id) {
    return FindControl<W>(dialog, id);
}

// Every test here starts with a "Local" connection that holds the channels Pressure and Temp, the
// names the settings dialog's list is checked against.
class LoggingDialogsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // FindConnection fills m_local by reference; the assert ends SetUp before a pointer still
        // null could be dereferenced below.
        ASSERT_TRUE(m_document.GetConnectionList().FindConnection("Local", m_local));
        AddChannelWithValue(*m_local, "Local", "Pressure", 1);
        AddChannelWithValue(*m_local, "Local", "Temp", 2);
    }
    // Runs the File menu's command; `act` works the settings dialog once it shows.
    void RunCommand(std::function<void(QWidget*)> act) {
        // The wait is set up before the command, because the command does not return until its
        // dialogs are closed; `act` therefore runs inside the command and has to close the dialog
        // itself.
        auto driver = WhenModal("212", std::move(act));
        RunLocalLoggingCommand(m_frame.get());
        // Ends the wait, so that `act` cannot fire on a later dialog if this run never showed one.
        driver->Cancel();
    }
    // Gives the texts in the list's own order; an unchecked name is simply left out.
    static QStringList Checked(QWidget* dialog) {
        QStringList names;
        auto* list = Control<QListWidget>(dialog, CLocalLoggingDlg::kNames);
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked) names << list->item(i)->text();
        return names;
    }
    // The match is whole and case-sensitive, and the name must be in the list: front() on an empty
    // result is undefined.
    static void Check(QWidget* dialog, const QString& name) {
        auto* list = Control<QListWidget>(dialog, CLocalLoggingDlg::kNames);
        list->findItems(name, Qt::MatchExactly).front()->setCheckState(Qt::Checked);
    }

    // Belongs to the document's connection list; the fixture only borrows it and must not delete
    // it.
    CConnection* m_local = nullptr;
};

TEST_F(LoggingDialogsTest, ANewSetJoinsTheDocumentOnlyWhenConfirmed) {
    // Cleared so that the flag tells only what the command does, whatever the set-up left in it.
    m_document.SetModifiedFlag(0);
    RunCommand([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
    EXPECT_TRUE(m_document.GetLocalLoggingNames().empty());
    EXPECT_EQ(m_document.IsModified(), 0);

    // The file name typed here is also the name the document lists the set under, and Pressure
    // stays unchecked, so the stored channel names must come out as Temp alone.
    RunCommand([](QWidget* dialog) {
        Control<QLineEdit>(dialog, CLocalLoggingDlg::kFileName)->setText("Plant");
        Check(dialog, "Temp");
        ASSERT_TRUE(dialog->grab().save(QString::fromStdString(ScreenshotFolder() + "/local_logging_dialog.png")));
        static_cast<QDialog*>(dialog)->accept();
    });
    ASSERT_EQ(m_document.GetLocalLoggingNames(), std::vector<std::string>{"Plant"});
    EXPECT_NE(m_document.IsModified(), 0);
    SLocalLoggingSettings settings;
    // The settings are copied out inside the callback, so the checks below do not hold on to a
    // reference into the document's set.
    ASSERT_TRUE(m_document.WithLocalLogging("Plant", [&](CLocalLogging& set) { settings = set.GetSettings(); }));
    EXPECT_EQ(settings.ChannelNames, std::vector<std::string>{"Temp"});
}

TEST_F(LoggingDialogsTest, TheListEditsTheSelectedSetAndItsNamesFollowTheChannels) {
    auto set = std::make_unique<CLocalLogging>();
    set->EditSettings([](SLocalLoggingSettings& s) {
        s.FileName = "Plant";
        s.ChannelNames = {"temp", "Gone"};
    });
    // Ownership passes to the document and `set` is null afterwards; later reads go through the
    // document by the name "Plant".
    m_document.AddLocalLogging(std::move(set));
    m_document.SetModifiedFlag(0);
    // With a set already in the document the command shows this list first and the settings dialog
    // second. Both waits must be in place before the command starts, and accepting without a click
    // shows that "Plant" is preselected.
    auto list = WhenModal("220", [](QWidget* dialog) {
        EXPECT_EQ(Control<QListWidget>(dialog, CLocalLoggingConfirmDlg::kList)->currentItem()->text(),
                  "Plant");
        static_cast<QDialog*>(dialog)->accept();
    });
    // Read while the settings dialog is still open, before accept, since its list cannot be asked
    // once the command has returned.
    QStringList checked;
    RunCommand([&](QWidget* dialog) {
        checked = Checked(dialog);
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_TRUE(list->done);
    // "Gone" is no channel: not checked, so dropped; "temp" takes the channel's spelling.
    EXPECT_EQ(checked, QStringList({"Temp"}));
    SLocalLoggingSettings settings;
    ASSERT_TRUE(m_document.WithLocalLogging("Plant", [&](CLocalLogging& s) { settings = s.GetSettings(); }));
    EXPECT_EQ(settings.ChannelNames, std::vector<std::string>{"Temp"});
    EXPECT_NE(m_document.IsModified(), 0);
    // Confirming an existing set updates it in place: one "Plant" remains, not the old one beside
    // a new one.
    EXPECT_EQ(m_document.GetLocalLoggingNames().size(), 1u);
}

TEST_F(LoggingDialogsTest, DeleteAsksAndRemovesTheSetAtOnce) {
    for (const char* name : {"A", "B"}) {
        auto set = std::make_unique<CLocalLogging>();
        set->EditSettings([&](SLocalLoggingSettings& s) { s.FileName = name; });
        m_document.AddLocalLogging(std::move(set));
    }
    // Shown without its own modal loop, so the test can click Delete itself; only the question box
    // is then driven through WhenModal.
    CLocalLoggingConfirmDlg dialog(m_document.GetLocalLoggingNames(), m_frame.get());
    dialog.show();
    auto* list = Control<QListWidget>(&dialog, CLocalLoggingConfirmDlg::kList);
    ASSERT_EQ(list->count(), 2);
    // Nothing was selected by hand, yet the question names A: the first row is the one Delete acts
    // on.
    auto no = WhenModal("ConfirmDelete", [](QWidget* box) {
        EXPECT_EQ(static_cast<QMessageBox*>(box)->text(), "Are you sure you want to DELETE the A local logging set?");
        static_cast<QMessageBox*>(box)->button(QMessageBox::No)->click();
    });
    // The click comes back only after the question is answered, which is why `done` and the row
    // count can be checked straight away.
    QTest::mouseClick(Control<QPushButton>(&dialog, CLocalLoggingConfirmDlg::kDelete), Qt::LeftButton);
    EXPECT_TRUE(no->done);
    EXPECT_EQ(list->count(), 2);
    auto yes = WhenModal("ConfirmDelete", [](QWidget* box) {
        static_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click();
    });
    QTest::mouseClick(Control<QPushButton>(&dialog, CLocalLoggingConfirmDlg::kDelete), Qt::LeftButton);
    EXPECT_TRUE(yes->done);
    EXPECT_EQ(list->count(), 1);
    // The document has lost A although the list dialog was never accepted, so leaving that dialog
    // by Cancel would not bring the set back.
    EXPECT_EQ(m_document.GetLocalLoggingNames(), std::vector<std::string>{"B"});
}

TEST_F(LoggingDialogsTest, TheMethodAndSplitChoicesSetTheControlsStates) {
    CLocalLoggingDlg dialog(SLocalLoggingSettings{}, m_frame.get());
    dialog.show();
    // Looks the control up as a plain QWidget, because the ids below belong to widgets of
    // different classes.
    auto enabled = [&](int id) { return FindControl<QWidget>(&dialog, id)->isEnabled(); };
    EXPECT_EQ(Control<QLabel>(&dialog, CLocalLoggingDlg::kNameLabel)->text(), "File Name:");
    EXPECT_FALSE(enabled(CLocalLoggingDlg::kDataSource));
    EXPECT_FALSE(enabled(CLocalLoggingDlg::kFileNameExpression)) << "the fixed name is chosen";
    // Choosing by text changes the current entry, and the label and enabled states must follow at
    // once, with no event loop run in between.
    Control<QComboBox>(&dialog, CLocalLoggingDlg::kMethod)->setCurrentText("Database");
    EXPECT_EQ(Control<QLabel>(&dialog, CLocalLoggingDlg::kNameLabel)->text(), "Table:");
    for (int id :
         {CLocalLoggingDlg::kExcelTime, CLocalLoggingDlg::kCloseAfterWrite, CLocalLoggingDlg::kLinesPerFile,
          CLocalLoggingDlg::kSplitFiles, CLocalLoggingDlg::kFixedName, CLocalLoggingDlg::kNameFromExpression,
          CLocalLoggingDlg::kFileNameExpression})
        EXPECT_FALSE(enabled(id)) << id;
    EXPECT_TRUE(enabled(CLocalLoggingDlg::kDataSource));
    // The file controls come back, except kFileNameExpression: it is left out of this list because
    // the fixed name is still the chosen one.
    Control<QComboBox>(&dialog, CLocalLoggingDlg::kMethod)->setCurrentText("Binary File");
    for (int id :
         {CLocalLoggingDlg::kExcelTime, CLocalLoggingDlg::kCloseAfterWrite, CLocalLoggingDlg::kLinesPerFile,
          CLocalLoggingDlg::kSplitFiles, CLocalLoggingDlg::kFixedName, CLocalLoggingDlg::kNameFromExpression})
        EXPECT_TRUE(enabled(id)) << id;
    // click() turns the choice over from what the default settings gave; the line count and the
    // Excel time are then both disabled.
    Control<QCheckBox>(&dialog, CLocalLoggingDlg::kSplitFiles)->click();
    EXPECT_FALSE(enabled(CLocalLoggingDlg::kLinesPerFile));
    EXPECT_FALSE(enabled(CLocalLoggingDlg::kExcelTime));
    // The two radio buttons decide which name box can be used: the expression box opens and the
    // fixed name's box closes.
    Control<QRadioButton>(&dialog, CLocalLoggingDlg::kNameFromExpression)->click();
    EXPECT_TRUE(enabled(CLocalLoggingDlg::kFileNameExpression));
    EXPECT_FALSE(enabled(CLocalLoggingDlg::kFileName));
    dialog.reject();
}

// --- Import ----------------------------------------------------------------------------------

class ImportDialogTest : public ShellTest {
protected:
    std::string File(const std::string& text) {
        const std::string path = m_dir.Path() + "/import.txt";
        // Binary mode writes the "\r\n" line ends exactly as given on every platform. The
        // temporary stream closes at the end of the statement, so the file is complete before its
        // path is returned; a second call overwrites the first file.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Reads an imported channel's history back from connection "V", one number per row. A missing
    // connection or channel gives an empty vector, which a test can use to show that a name was
    // not imported.
    std::vector<double> Column(const std::string& name) {
        CConnection* v = nullptr;
        std::vector<double> values;
        if (!m_document.GetConnectionList().FindConnection("V", v)) return values;
        CVChannel channel;
        if (!v->CopyChannelByName(name, channel)) return values;
        for (uint32_t row = 0; row < channel.History.GetRows(); ++row) {
            // Reset for each row, so that a value from the row before cannot be carried over.
            double number = 0;
            channel.History.GetNumberAt(number, row, 0, 0);
            values.push_back(number);
        }
        return values;
    }
};

TEST_F(ImportDialogTest, ThePreviewFollowsTheOptionsAndOkImportsWithTheTopRowsNames) {
    CImportDlg dialog(QString::fromStdString(File("Time;Temp\r\n1;20.5\r\n2;21.0\r\n")), m_frame.get());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* grid = dialog.findChild<CImportPreviewGrid*>();
    // With "," the lines are one column, shown from row 1.
    EXPECT_EQ(grid->GetNumberCols(), 1);
    // Text takes the column first and the row second: (0, 1) is the file's first line, left whole
    // because it has no comma.
    EXPECT_EQ(grid->Table().Text(0, 1), "Time;Temp");
    // Leaving the delimiter box refreshes.
    auto* delimiter = Control<QLineEdit>(&dialog, CImportDlg::kDelimiter);
    // The box must hold the focus first, since moving it on to another box is what counts as
    // leaving.
    delimiter->setFocus();
    delimiter->setText(";");
    Control<QLineEdit>(&dialog, CImportDlg::kRowsToSkip)->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return grid->GetNumberCols() == 2; }));
    // The header line now moves up to row 0 as the names and the data starts at row 1, so column 1
    // of row 1 holds "20.5" from the line "1;20.5".
    Control<QCheckBox>(&dialog, CImportDlg::kFirstRow)->click();
    EXPECT_EQ(grid->Table().Text(0, 0), "Time");
    EXPECT_EQ(grid->Table().Text(1, 1), "20.5");
    // The file has only three lines, so the grid's row count is not the file's length.
    EXPECT_EQ(grid->GetNumberRows(), 31);
    for (int c = 0; c < 2; ++c) EXPECT_EQ(grid->Table().Cell(c, 0)->background, CImportPreviewGrid::kNameRowColor);
    EXPECT_EQ(grid->Table().Cell(0, 1)->background, kGridWhite);
    ASSERT_TRUE(dialog.grab().save(QString::fromStdString(ScreenshotFolder() + "/import_dialog.png")));
    // Only the top row is edited in place.
    EXPECT_FALSE(grid->OnEditStart(0, 1));
    EXPECT_TRUE(grid->OnEditStart(0, 0));
    // Renames the second column from Temp to Heat in the table itself; accept takes the names from
    // row 0 as they stand then, so 20.5 and 21.0 arrive under Heat and no Temp channel is made.
    grid->Table().SetText(1, 0, "Heat");
    dialog.accept();
    EXPECT_EQ(Column("Time"), (std::vector<double>{1, 2}));
    EXPECT_EQ(Column("Heat"), (std::vector<double>{20.5, 21.0}));
    EXPECT_TRUE(Column("Temp").empty());
}

TEST_F(ImportDialogTest, AFileThatCannotBeReadIsReportedUnderError) {
    QString caption, text;
    // Set up before the dialog is built, because the constructor already reads the file and
    // reports the failure; the dialog is never shown, yet `done` is true right after it.
    auto box = WhenModal("ImportError", [&](QWidget* shown) {
        caption = shown->windowTitle();
        text = static_cast<QMessageBox*>(shown)->text();
        static_cast<QMessageBox*>(shown)->accept();
    });
    CImportDlg dialog(QString::fromStdString(m_dir.Path() + "/missing.txt"), m_frame.get());
    EXPECT_TRUE(box->done);
    EXPECT_EQ(caption, "Error!");
    EXPECT_EQ(text, "There was an error trying to open the file:File Not Found");
}

} // namespace
