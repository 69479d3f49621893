#pragma once
// What the instrument dialog tests share: running a component's "Properties" with an act
// on its dialog, finding a dialog's control by id, ticking a box or radio as a click does,
// and saving a picture of a window to the screenshots folder. A fixture inherits it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <functional>
#include <string>

#include "pages/component.h"
#include "tests/shell/dialog_driver.h"
#include "tests/pages/draw_support.h"

class CDialogHelpers {
protected:
    // Runs the component's "Properties"; `act` works on the dialog of that name while it
    // is open and ends it.
    static void Edit(CComponent& component, const char* name, const std::function<void(QWidget*)>& act) {
        auto driver = WhenModal(name, act);
        EXPECT_TRUE(component.EditProperties());
        EXPECT_TRUE(driver->done) << name;
    }
    template <class T> static T* Find(QWidget* dialog, const char* id) {
        T* found = dialog->findChild<T*>(id);
        EXPECT_NE(found, nullptr) << id;
        return found;
    }
    static void Tick(QAbstractButton* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }
    static void Save(QWidget* window, const char* file) {
        EXPECT_TRUE(window->grab().toImage().save(QString::fromStdString(ScreenshotFolder() + "/" + file)));
    }
};
