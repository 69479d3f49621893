/*
 * Lets the user pick, create, edit and delete the document's local logging sets.
 * RunLocalLoggingCommand drives the flow: the list dialog yields a selection, New or Cancel, then
 * the settings dialog edits a copy that is written back only when confirmed. Inside the settings
 * dialog m_values is the shared state: Exchange moves it to or from the controls, and UpdateStates
 * derives the enabled states from it. Channel names take their own path, ticked in showEvent and
 * collected in accept.
 */
#include "logging/ui/local_logging_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "platform/critical_section.h"
#include "shell/control_id.h"
#include "shell/controls/expression_edit.h"
#include "shell/controls/expression_formater.h"
#include "shell/dialog_button.h"
#include "core/resource_text.h"

namespace {

// Serves both as the combo box entry and as the stored LoggingMethod value that UpdateStates
// compares with, so the two must stay the same text.
constexpr const char* kDatabase = "Database";

QString Q(const std::string& text) { return QString::fromStdString(text); }

} // namespace

// --- The list --------------------------------------------------------------------------------

CLocalLoggingConfirmDlg::CLocalLoggingConfirmDlg(const std::vector<std::string>& names, QWidget* parent)
    : QDialog(parent), m_names(names), m_list(Named(new QListWidget(this), kList, "list")) {
    Named(this, kDialogId, "localLoggingChoice");
    setWindowTitle(ResourceText(kDialogId, "Local Conditional Logging"));
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_list, 1);
    auto* buttons = new QVBoxLayout;
    // Buttons appear from top to bottom in the order of the calls to this helper.
    const auto button = [&](int id, const char* name, const char* text) {
        auto* b = Named(new CDialogButton(this, text), id, name);
        buttons->addWidget(b);
        return b;
    };
    CDialogButton* ok = button(kOK, "ok", "OK");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Cancel ends the dialog with QDialog::Rejected, which is 0, and not with its control id 2.
    connect(button(kCancel, "cancel", "Cancel"), &QPushButton::clicked, this, &QDialog::reject);
    // Ending with 3 keeps New apart from Accepted (1) and Rejected (0), which is how
    // RunLocalLoggingCommand recognises it.
    connect(button(kNew, "new", "&New"), &QPushButton::clicked, this, [this] { done(kNew); });
    connect(button(kDelete, "delete", "&Delete"), &QPushButton::clicked, this, [this] { OnDelete(); });
    buttons->addStretch();
    layout->addLayout(buttons);
}

void CLocalLoggingConfirmDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Clearing first keeps the names from being listed twice when the dialog is shown again. The
    // first row is then preselected, so OK works at once.
    m_list->clear();
    for (const std::string& name : m_names) m_list->addItem(Q(name));
    if (m_list->count() > 0) m_list->setCurrentRow(0);
}

// Without a selected row OK does nothing and the dialog stays open. A current item need not be
// selected, hence both tests. m_selection is set only here, so it stays empty when the dialog ends
// with New.
void CLocalLoggingConfirmDlg::accept() {
    QListWidgetItem* item = m_list->currentItem();
    if (!item || !item->isSelected()) return;
    m_selection = item->text().toStdString();
    QDialog::accept();
}

void CLocalLoggingConfirmDlg::OnDelete() {
    QListWidgetItem* item = m_list->currentItem();
    if (!item || !item->isSelected()) return;
    const std::string selection = item->text().toStdString();
    if (selection.empty()) return;
    QMessageBox box(QMessageBox::Question, "Confirm",
                    QString("Are you sure you want to DELETE the %1 local logging set?").arg(Q(selection)),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName("ConfirmDelete");
    // No is the default, so pressing Enter by reflex deletes nothing.
    box.setDefaultButton(QMessageBox::No);
    if (box.exec() != QMessageBox::Yes) return;
    // The document is looked up after the question is answered, so the pointer is not held while
    // the message box runs its event loop. Without a document the row stays in the list.
    CControlDoc* document = nullptr;
    if (!GetDocument(document) || !document) return;
    document->DeleteLocalLogging(selection);
    // takeItem removes the row and passes ownership of the item to the caller, so it has to be
    // deleted here.
    delete m_list->takeItem(m_list->row(item));
}

// --- The settings ----------------------------------------------------------------------------

CLocalLoggingDlg::CLocalLoggingDlg(const SLocalLoggingSettings& settings, QWidget* parent)
    : QDialog(parent), m_values(settings), m_formater(std::make_unique<CExpressionFormater>()) {
    Named(this, kDialogId, "localLogging");
    setWindowTitle(ResourceText(kDialogId, "Local Conditional Logging"));
    m_nameLabel = Named(new QLabel(ResourceText(kDialogId, "File Name:"), this), kNameLabel, "fileNameLabel");
    m_fileName = Named(new QLineEdit(this), kFileName, "fileName");
    m_dataSource = Named(new QLineEdit(this), kDataSource, "dataSource");
    m_linesPerFile = Named(new QLineEdit(this), kLinesPerFile, "linesPerFile");
    m_method = Named(new QComboBox(this), kMethod, "method");
    // The entry texts double as the stored method values: Exchange saves the current text and
    // finds it again with findText.
    for (const char* method :
         {ResourceText(kDialogId, "ASCII File"), ResourceText(kDialogId, "Binary File"), kDatabase})
        m_method->addItem(method);
    m_closeAfterWrite = Named(new QCheckBox(ResourceText(kDialogId, "Close file after each record"), this),
                              kCloseAfterWrite, "closeAfterWrite");
    m_excelTime =
        Named(new QCheckBox(ResourceText(kDialogId, "OLE date / time"), this), kExcelTime, "oleTime");
    m_splitFiles =
        Named(new QCheckBox(ResourceText(kDialogId, "Split files"), this), kSplitFiles, "splitFiles");
    m_keepFileNumber = Named(new QCheckBox(ResourceText(kDialogId, "Keep file number"), this),
                             kKeepFileNumber, "keepFileNumber");
    m_fixedName =
        Named(new QRadioButton(ResourceText(kDialogId, "Fixed file name"), this), kFixedName, "fixedName");
    m_nameFromExpression = Named(new QRadioButton(ResourceText(kDialogId, "File name from expression"), this),
                                 kNameFromExpression, "nameFromExpression");
    // The three expression boxes share one formatter. They get a bare pointer, and m_formater
    // remains the owner.
    const auto expression = [this](int id, const char* name) {
        auto* box = Named(new CExpressionEdit(this), id, name);
        box->m_bSingleLine = true;
        box->Initialize(false);
        box->SetFormater(m_formater.get());
        box->setFixedHeight(24);
        return box;
    };
    m_condition = expression(kCondition, "condition");
    m_interval = expression(kInterval, "interval");
    m_fileNameExpression = expression(kFileNameExpression, "fileNameExpression");
    m_names = Named(new QListWidget(this), kNames, "names");

    auto* form = new QFormLayout;
    form->addRow(ResourceText(kDialogId, "Logging method:"), m_method);
    form->addRow(m_nameLabel, m_fileName);
    form->addRow(ResourceText(kDialogId, "Data source:"), m_dataSource);
    form->addRow("", m_fixedName);
    form->addRow("", m_nameFromExpression);
    form->addRow(ResourceText(kDialogId, "File name expression:"), m_fileNameExpression);
    form->addRow("", m_splitFiles);
    form->addRow(ResourceText(kDialogId, "Lines per file:"), m_linesPerFile);
    form->addRow("", m_keepFileNumber);
    form->addRow("", m_closeAfterWrite);
    form->addRow("", m_excelTime);
    form->addRow(ResourceText(kDialogId, "Condition:"), m_condition);
    form->addRow(ResourceText(kDialogId, "Interval (s):"), m_interval);
    auto* columns = new QHBoxLayout;
    columns->addLayout(form, 1);
    auto* names = new QVBoxLayout;
    names->addWidget(new QLabel(ResourceText(kDialogId, "Names to log:")));
    names->addWidget(m_names, 1);
    columns->addLayout(names, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addLayout(AddOkCancelRow(*this));

    // A change of method or of the split option stores all controls and recomputes the enabled
    // states. The result of Exchange is ignored here, so a bad line count is reported only on OK.
    connect(m_method, &QComboBox::currentIndexChanged, this, [this] { Exchange(false); });
    connect(m_splitFiles, &QCheckBox::clicked, this, [this] { Exchange(false); });
    // Exchange does not read the radio buttons; UseFileNameExpression changes only here. Storing
    // first keeps typed text from being overwritten by the refill. Example: the value is 0 and the
    // user clicks the expression button. Exchange(false) ends in UpdateStates, which still sees 0
    // and checks the fixed button again; then the value becomes 1 and Exchange(true) checks the
    // expression button. No loop arises, since setChecked does not emit clicked.
    const auto pick = [this](int useExpression) {
        Exchange(false);
        m_values.UseFileNameExpression = useExpression;
        Exchange(true);
    };
    connect(m_fixedName, &QRadioButton::clicked, this, [pick] { pick(0); });
    connect(m_nameFromExpression, &QRadioButton::clicked, this, [pick] { pick(1); });
    Exchange(true);
}

// Defined here because the header only forward-declares CExpressionFormater, and unique_ptr needs
// the complete type to delete it.
CLocalLoggingDlg::~CLocalLoggingDlg() = default;

// Fills the channel list on the first showing only. A later show event would otherwise append
// every channel a second time.
void CLocalLoggingDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_shown) return;
    // Set before the document lookup, so the warning about a missing document appears at most once
    // per dialog.
    m_shown = true;
    CControlDoc* document = nullptr;
    if (!GetDocument(document) || !document) {
        QMessageBox::warning(this, ResourceText(kDialogId, "Kelvara"),
                             ResourceText(kDialogId, "Unable to find Document. Contact tech support."));
        return;
    }
    std::vector<std::string> channels;
    {
        CConnectionList& connections = document->GetConnectionList();
        // The lock covers only the copying of the names into a local vector; the list items are
        // created after it is released.
        CSingleLock lock(&connections.GetLock(), true);
        connections.GetChannelNames(channels, 2, 255);
    }
    for (const std::string& channel : channels) {
        auto* item = new QListWidgetItem(Q(channel), m_names);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    for (const std::string& name : m_values.ChannelNames) {
        // MatchFixedString compares the whole text without regard to case: "temp" ticks "Temp" but
        // not "Temp2". If several channels match, only the first is ticked; a name without a
        // matching channel ticks nothing.
        const QList<QListWidgetItem*> found = m_names->findItems(Q(name), Qt::MatchFixedString);
        if (!found.isEmpty()) found.front()->setCheckState(Qt::Checked);
    }
    Exchange(true);
}

// Rebuilds the channel names from the ticks, since Exchange does not handle them, then stores the
// other controls. When the line count is refused, m_values has already changed, but the dialog
// stays open and RunSettings takes the values only after an accepted end.
void CLocalLoggingDlg::accept() {
    m_values.ChannelNames.clear();
    for (int i = 0; i < m_names->count(); ++i)
        if (m_names->item(i)->checkState() == Qt::Checked) m_values.ChannelNames.push_back(m_names->item(i)->text().toStdString());
    if (!Exchange(false)) {
        QMessageBox::warning(this, ResourceText(kDialogId, "Kelvara"),
                             ResourceText(kDialogId, "Please enter a positive integer."));
        m_linesPerFile->setFocus();
        return;
    }
    QDialog::accept();
}

// Both directions end in UpdateStates, because the enabled states depend on m_values and have to
// follow each transfer. ChannelNames is not moved here, and UseFileNameExpression reaches the
// radio buttons through UpdateStates.
bool CLocalLoggingDlg::Exchange(bool in) {
    SLocalLoggingSettings& v = m_values;
    bool valid = true;
    if (in) {
        // Selecting the method would emit currentIndexChanged, whose handler calls Exchange(false)
        // halfway through this fill. With CloseAfterWrite at 1 and its box not yet checked, that
        // call would write 0 back into the settings.
        const QSignalBlocker block(m_method);
        m_fileName->setText(Q(v.FileName));
        m_dataSource->setText(Q(v.DataSource));
        m_linesPerFile->setText(QString::number(v.LinesPerFile));
        // A stored method that is not in the list gives index -1 and an empty choice. The test of
        // currentIndex in the other direction then keeps the stored text instead of replacing it
        // with an empty one.
        m_method->setCurrentIndex(m_method->findText(Q(v.LoggingMethod)));
        m_closeAfterWrite->setChecked(v.CloseAfterWrite != 0);
        m_excelTime->setChecked(v.ExcelTime != 0);
        m_splitFiles->setChecked(v.SplitFiles != 0);
        m_keepFileNumber->setChecked(v.KeepFileNumber != 0);
        m_condition->SetText(v.Condition.c_str());
        m_interval->SetText(v.Interval.c_str());
        m_fileNameExpression->SetText(v.FileNameExpression.c_str());
    } else {
        v.FileName = m_fileName->text().toStdString();
        v.DataSource = m_dataSource->text().toStdString();
        bool ok = false;
        const uint lines = m_linesPerFile->text().trimmed().toUInt(&ok);
        // "100" stores 100; "abc" or "-5" keeps the previous count and makes the result false. The
        // remaining controls are stored all the same.
        if (ok) v.LinesPerFile = lines;
        valid = ok;
        if (m_method->currentIndex() >= 0) v.LoggingMethod = m_method->currentText().toStdString();
        v.CloseAfterWrite = m_closeAfterWrite->isChecked() ? 1 : 0;
        v.ExcelTime = m_excelTime->isChecked() ? 1 : 0;
        v.SplitFiles = m_splitFiles->isChecked() ? 1 : 0;
        v.KeepFileNumber = m_keepFileNumber->isChecked() ? 1 : 0;
        v.Condition = m_condition->GetText();
        v.Interval = m_interval->GetText();
        v.FileNameExpression = m_fileNameExpression->GetText();
    }
    UpdateStates();
    return valid;
}

// Works from m_values and not from the widgets, so the values must be up to date before the call.
// The order matters: the file options are first switched together by method, then narrowed by the
// naming and split choices.
void CLocalLoggingDlg::UpdateStates() {
    const SLocalLoggingSettings& v = m_values;
    m_fixedName->setChecked(v.UseFileNameExpression == 0);
    m_nameFromExpression->setChecked(v.UseFileNameExpression != 0);
    const bool database = v.LoggingMethod == kDatabase;
    for (QWidget* fileOption : std::initializer_list<QWidget*>{m_excelTime, m_closeAfterWrite, m_linesPerFile, m_splitFiles,
                                                              m_fixedName, m_nameFromExpression})
        fileOption->setEnabled(!database);
    m_dataSource->setEnabled(database);
    if (database) {
        m_fileNameExpression->setEnabled(false);
        // For a database the file name box holds the table name, so only its label changes.
        m_nameLabel->setText(ResourceText(kDialogId, "Table:"));
        return;
    }
    m_nameLabel->setText(ResourceText(kDialogId, "File Name:"));
    // Outside the database method exactly one of the two name boxes is enabled, the one the radio
    // buttons point to.
    m_fileNameExpression->setEnabled(v.UseFileNameExpression != 0);
    m_fileName->setEnabled(v.UseFileNameExpression == 0);
    // Takes back part of what the loop enabled: for an ASCII file with SplitFiles 0, the line
    // count and the OLE time box end up disabled.
    if (!v.SplitFiles) {
        m_linesPerFile->setEnabled(false);
        m_excelTime->setEnabled(false);
    }
}

// --- The command -----------------------------------------------------------------------------

namespace {

// Runs the settings dialog on the settings; true with the confirmed values in them.
bool RunSettings(SLocalLoggingSettings& settings, QWidget* parent) {
    CLocalLoggingDlg dialog(settings, parent);
    // On any other end the caller's settings remain untouched.
    if (dialog.exec() != QDialog::Accepted) return false;
    settings = dialog.Values();
    // The dialog has no control for this field, so each confirmed edit resets it to 1, whatever
    // the set held before.
    settings.LegacyInterval = 1.0f;
    return true;
}

// Replaces the whole structure in one EditSettings call; fields the dialog does not show return
// with the values they had when the copy was taken.
void ApplySettings(CLocalLogging& set, const SLocalLoggingSettings& settings) {
    set.EditSettings([&](SLocalLoggingSettings& target) { target = settings; });
}

} // namespace

// Suits a set the document does not hold yet, as with a new one. For a set in the document,
// RunLocalLoggingCommand copies and applies in two separate steps, so that the sets' lock is not
// held across the dialog.
bool EditLocalLogging(CLocalLogging& set, QWidget* parent) {
    SLocalLoggingSettings settings = set.GetSettings();
    if (!RunSettings(settings, parent)) return false;
    ApplySettings(set, settings);
    return true;
}

void RunLocalLoggingCommand(QWidget* parent) {
    CControlDoc* document = nullptr;
    if (!GetDocument(document) || !document) return;
    const std::vector<std::string> names = document->GetLocalLoggingNames();
    std::string selection;
    bool makeNew = names.empty();
    if (!makeNew) {
        CLocalLoggingConfirmDlg list(names, parent);
        const int result = list.exec();
        if (result == QDialog::Rejected) return;
        // After New the selection is empty and goes unused, because makeNew skips the lookup.
        makeNew = result == CLocalLoggingConfirmDlg::kNew;
        selection = list.Selection();
    }
    if (!makeNew) {
        // The settings are copied out and handed back under the sets' lock, never held
        // while the dialog runs; a set deleted meanwhile is simply not found.
        SLocalLoggingSettings settings;
        // The set is looked up twice, before and after the dialog. If the first lookup fails,
        // control falls through to creating a new set. If the second fails, the edit is dropped
        // and the document is not marked modified.
        if (document->WithLocalLogging(selection, [&](CLocalLogging& set) { settings = set.GetSettings(); })) {
            if (RunSettings(settings, parent) &&
                document->WithLocalLogging(selection, [&](CLocalLogging& set) { ApplySettings(set, settings); }))
                document->SetModifiedFlag();
            // Leaves after a cancelled edit too; otherwise cancelling would go on to offer a new
            // set.
            return;
        }
    }
    // Until its settings are confirmed the new set belongs to this function alone, so cancelling
    // destroys it. Afterwards ownership moves to the document.
    auto set = std::make_unique<CLocalLogging>();
    if (!EditLocalLogging(*set, parent)) return;
    document->AddLocalLogging(std::move(set));
    document->SetModifiedFlag();
}
