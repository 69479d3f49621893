#pragma once
// What the tests of the clickable controls share: a target the component's code can name
// (a local variable of the component, declared as a number), read and written as that
// code does, and the document's drawing fixture.
#include <QApplication>
#include <cstdlib>
#include <string>

#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "tests/components/component_fixture.h"

// The drop-down lists and dialogs are widgets: the program's one application must be a
// widget application, made before any test of this program makes a plain one.
class CControlWidgetApplication : public testing::Environment {
public:
    void SetUp() override {
        if (QCoreApplication::instance()) return;
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "kelvara-test";
        static char* argv[] = {name, nullptr};
        static QApplication* application = new QApplication(argc, argv);
        (void)application;
    }
};
inline testing::Environment* const g_controlWidgetApplication =
    testing::AddGlobalTestEnvironment(new CControlWidgetApplication);

class ControlTest : public ComponentTest {
protected:
    // Declares the number variable on the component and points `target` at it.
    static void UseTarget(CComponent& component, CChannelSpecifier& target, const std::string& name = "Target") {
        component.m_localVariables.DeclareVariable(name, 0, 0, 0);
        target.SetText(name);
    }
    static void Store(CComponent& component, const std::string& name, CValue& value) {
        CChannelSpecifier spec;
        spec.SetText(name);
        std::string error;
        ASSERT_TRUE(component.SetOuterMember(spec, value, error)) << name << ": " << error;
    }
    static void StoreNumber(CComponent& component, const std::string& name, double number) {
        CValue value;
        value.SetNumber(number);
        Store(component, name, value);
    }
    static void StoreText(CComponent& component, const std::string& name, const std::string& text) {
        CValue value;
        value.SetString(text);
        Store(component, name, value);
    }
    // What the name holds; an empty value when it cannot be read.
    static void Read(CComponent& component, const std::string& name, CValue& value) {
        CChannelSpecifier spec;
        spec.SetText(name);
        std::string error;
        if (!component.GetOuterMember(spec, value, error)) value.Clear();
    }
    static double Number(CComponent& component, const std::string& name) {
        CValue value;
        Read(component, name, value);
        return value.GetNumber();
    }
    static std::string Text(CComponent& component, const std::string& name) {
        CValue value;
        Read(component, name, value);
        return value.GetString();
    }
};
