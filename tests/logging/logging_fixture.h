#pragma once
// Shared set-up of the logging tests: a document (write cycles need one), a set whose
// writer never wakes by itself, script calls and points stamped in the past.
#include <gtest/gtest.h>

#include <string>

#include "document/control_doc.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "logging/logging.h"
#include "platform/archive.h"
#include "tests/support/archive_bytes.h"

// Runs a script member call or read ("AddChannel(\"In\")", "Running") on the object.
inline int Call(CExposer& object, const std::string& text, CValue* result = nullptr, std::string* error = nullptr) {
    CChannelSpecifier spec;
    spec.SetText(text);
    CValue scratch;
    std::string message;
    return object.GetMember(spec, result ? *result : scratch, error ? *error : message);
}

inline Bytes Store(CObject& object) {
    CArchive ar;
    object.Serialize(ar);
    return ar.TakeBytes();
}

// Loads the bytes into the object, which must take every one.
inline void Load(CObject& object, const Bytes& bytes) {
    CArchive ar(bytes);
    object.Serialize(ar);
    EXPECT_EQ(ar.BytesLeft(), 0u);
}

// One number with its time, passed where a value is taken.
struct Point {
    Point(double number, double time) { value.SetNumber(number, time); }
    operator const CValue&() const { return value; }
    CValue value;
};

class LoggingFixture : public testing::Test {
protected:
    void SetUp() override {
        m_set.EditSettings([](SLoggingSettings& s) {
            s.RefreshRate = 0; // the tests run the cycles themselves
            s.ExcelTime = 0;
            s.LoggingMethod = "rows only"; // no writer: the tests look at the rows
        });
    }
    void TearDown() override { m_set.StopThreads(); }

    // Files what was queued and runs one cycle on this thread; the rows it built.
    const SLoggingRows& Cycle() {
        m_set.FileQueuedPoints();
        std::string error;
        EXPECT_TRUE(m_set.WriteCycle(error)) << error;
        return m_set.GetRows();
    }

    CControlDoc m_doc;
    CLogging m_set;
};
