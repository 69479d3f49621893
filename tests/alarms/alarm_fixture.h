#pragma once
// Shared set-up of the alarm tests: a document with the Local connection holding a channel
// "Temp", the installation folder's alarm log removed, the alarm sound and the alerts
// emptied; helpers that run script text and read expressions in the document.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "alarms/alarm.h"
#include "alarms/alarm_list.h"
#include "channels/channel.h"
#include "channels/channel_list.h"
#include "core/alarm_sound.h"
#include "core/alert_queue.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/l_connection.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/value.h"
#include "platform/install_folder.h"
#include "sequences/sequence.h"
#include "tests/support/alert_texts.h"

// The lines of a text file; none when it is missing.
inline std::vector<std::string> FileLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

// The fields of a log line, split at commas.
inline std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream words(line);
    for (std::string field; std::getline(words, field, ',');)
        fields.push_back(field);
    return fields;
}

class AlarmDocFixture : public testing::Test {
protected:
    void SetUp() override {
        auto local = std::make_unique<CLConnection>("Local", "Local", 1);
        m_local = local.get();
        m_doc.GetConnectionList().AddConnection(std::move(local));
        m_doc.GetConnectionList().SetDefaultConnection("Local");
        CChannel source;
        source.Name = "Temp";
        m_local->GetChannelList().AddOrUpdateChannel(source, "Local");
        m_local->GetChannelList().FindChannel("Temp", m_temp);
        std::remove(LogPath().c_str());
        ClearAlarmSound();
        DrainAlertQueue();
    }
    void TearDown() override {
        ClearAlarmSound();
        std::remove(LogPath().c_str());
    }

    static std::string LogPath() { return GetInstallationFolder() + "Alarms.dat"; }
    CAlarmList& Alarms() { return m_local->GetAlarmList(); }

    // A new value of Temp, as a device would deliver it.
    void Feed(double number) {
        CValue value;
        value.SetNumber(number, 1.7e9 + ++m_tick);
        m_temp->NewData(value, m_local);
    }

    // Adds an alarm to the Local list.
    static std::unique_ptr<CAlarm> MakeAlarm(const std::string& name, const std::string& condition,
                                             const std::string& reset, int32_t priority,
                                             const std::string& description = "") {
        auto alarm = std::make_unique<CAlarm>();
        alarm->SetName(name);
        alarm->Condition = condition;
        alarm->ResetCondition = reset;
        alarm->Priority = priority;
        alarm->Description = description;
        return alarm;
    }
    void Add(const std::unique_ptr<CAlarm>& alarm) { ASSERT_EQ(Alarms().AddOrUpdateAlarm(*alarm), 1); }

    // Script text run in the document: "ok", or the error.
    static std::string Run(const std::string& text) {
        std::string error;
        return ExecuteCodeString(text, &error, nullptr) ? "ok" : error;
    }
    // An expression's value in the document.
    static void Eval(const std::string& text, CValue& value) {
        CFormulaList code;
        std::string error;
        EXPECT_TRUE(CompileExpression(text, code, error)) << error;
        EXPECT_TRUE(EvaluateFormulaInDocument(&code, nullptr, value, &error)) << text << ": " << error;
        DeleteFormulaItems(code);
    }
    static double Number(const std::string& text) {
        CValue value;
        Eval(text, value);
        return value.GetNumber();
    }
    static std::string Text(const std::string& text) {
        CValue value;
        Eval(text, value);
        return value.GetString();
    }

    static std::vector<std::string> Alerts() { return AlertTexts(DrainAlertQueue()); }

    CControlDoc m_doc;
    CLConnection* m_local = nullptr;
    CChannel* m_temp = nullptr;
    int m_tick = 0;
};
