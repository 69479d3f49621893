// The cloud object's "Real-time Web Access" dialog as a user meets it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include "document/nubrava_object.h"
#include "document/ui/nubrava_settings_dlg.h"
#include "shell/control_id.h"

namespace {

// Does nothing when an application exists, so each SetUp can call it. QApplication keeps
// references to argc and argv, hence the statics, and a platform already chosen in the environment
// is kept.
void EnsureApplication() {
    if (QCoreApplication::instance()) return;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "kelvara-test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

class NubravaSettings : public testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        InstallNubravaSettingsDialog(nullptr);
        m_cloud.SetSettings("", "proxy.example:8080", "svc.example", 80);
    }
    // The runner is shared by the whole process. Clearing it lets the test without windows find
    // none, whatever ran before.
    void TearDown() override { SetNubravaSettingsDialogRunner(nullptr); }

    // Opens the dialog and hands it to `act` once it shows; EditSettings' answer.
    bool Edit(const std::function<void(QWidget&)>& act) {
        bool seen = false;
        // Must be queued before EditSettings, which does not return until the dialog closes; the
        // timer fires inside the dialog's own event loop. For the same reason `act` has to end
        // with a click that closes the dialog.
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            // With no dialog or a different one, `act` is not run and `seen` stays false, which
            // fails the check below.
            if (!dialog || dialog->objectName() != "CNubravaSettingsDlg") return;
            seen = true;
            act(*dialog);
        });
        const bool answer = m_cloud.EditSettings();
        EXPECT_TRUE(seen);
        return answer;
    }
    static void Type(QWidget& dialog, const char* name, const QString& text) {
        auto* box = dialog.findChild<QLineEdit*>(name);
        // The typed keys replace the selection; without it they would be added to the text already
        // in the box.
        box->selectAll();
        QTest::keyClicks(box, text);
    }

    // GoogleTest builds a new fixture for each test, so settings stored by one test do not reach
    // the next.
    CNubravaObject m_cloud;
};

TEST_F(NubravaSettings, OkStoresWhatWasTyped) {
    EXPECT_TRUE(Edit([](QWidget& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Real-time Web Access");
        EXPECT_EQ(FindControl<QLineEdit>(&dialog, CNubravaSettingsDlg::kHost)->text(), "proxy.example:8080");
        EXPECT_EQ(FindControl<QLineEdit>(&dialog, CNubravaSettingsDlg::kHostName)->text(), "svc.example");
        // The outer spaces and, below, the capitals are deliberate: the values must be stored
        // exactly as typed, neither trimmed nor lowercased.
        Type(dialog, "host", " other.example ");
        Type(dialog, "hostName", "SVC.Example");
        QTest::mouseClick(dialog.findChild<QCheckBox*>("detailedStatus"), Qt::LeftButton);
        QTest::mouseClick(FindControl<QPushButton>(&dialog, CNubravaSettingsDlg::kOK), Qt::LeftButton);
    }));
    EXPECT_EQ(m_cloud.GetHost(), " other.example ");
    EXPECT_EQ(m_cloud.GetHostName(), "SVC.Example");
    EXPECT_EQ(m_cloud.GetDetailedStatus(), 1);
    EXPECT_EQ(m_cloud.GetConnectorId(), "") << "the settings take effect at the next initialisation";
}

TEST_F(NubravaSettings, CancelChangesNothing) {
    EXPECT_FALSE(Edit([](QWidget& dialog) {
        Type(dialog, "host", "other.example");
        QTest::mouseClick(dialog.findChild<QCheckBox*>("detailedStatus"), Qt::LeftButton);
        QTest::mouseClick(FindControl<QPushButton>(&dialog, CNubravaSettingsDlg::kCancel), Qt::LeftButton);
    }));
    EXPECT_EQ(m_cloud.GetHost(), "proxy.example:8080");
    EXPECT_EQ(m_cloud.GetHostName(), "svc.example");
    EXPECT_EQ(m_cloud.GetDetailedStatus(), 0);
}

// A plain TEST without the fixture, so nothing installs a dialog runner and EditSettings has to
// answer false instead of waiting.
TEST(NubravaSettingsWithoutWindows, NoDialogAnswersFalse) {
    CNubravaObject cloud;
    EXPECT_FALSE(cloud.EditSettings());
}

} // namespace
