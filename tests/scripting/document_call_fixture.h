#pragma once
// A new document whose global names a test calls with script text, as a script would.
#include <gtest/gtest.h>

#include <string>

#include "core/alert_queue.h"
#include "core/object_registry.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/document_state.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "tests/support/temp_dir.h"

class CDocumentCallTest : public testing::Test {
protected:
    void SetUp() override {
        SetChannelPersistPath(m_settings.Path());
        ASSERT_TRUE(m_doc.OnNewDocument());
        DrainAlertQueue();
    }
    void TearDown() override {
        SetSafeMode(false);
        DrainAlertQueue();
    }

    // The call's value as displayed (or, with asText, as one text), or "error: " and the error.
    std::string Call(const std::string& text, bool asText = false) {
        CChannelSpecifier spec;
        spec.SetText(text);
        CValue result;
        std::string error;
        if (!DocumentGetGlobalMember(m_doc, spec, result, error)) return "error: " + error;
        return asText ? result.GetString() : result.FormatDisplay(-1, 0);
    }

    CObjectRegistry m_registry;
    CTempDir m_settings;
    CControlDoc m_doc;
};
