#pragma once
// Column report objects for tests: the built-in script classes registered (an object
// registry must exist first and outlive this), objects made by class name and kept alive
// by their handles until the end, columns and their report linked up.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/object_registry.h"
#include "expr/value.h"
#include "scripting/class_table.h"

class CReportObjects {
public:
    CReportObjects() { RegisterSystemClasses(); }
    ~CReportObjects() {
        m_keep.clear();
        RemoveAllClasses();
    }

    uint64_t Make(const char* className) {
        auto handle = std::make_unique<CValue>();
        EXPECT_TRUE(NewObjectHandleOfClass(className, *handle));
        m_keep.push_back(std::move(handle));
        return m_keep.back()->GetFirstHandle();
    }
    static void Set(uint64_t id, const char* name, double number) {
        CValue value;
        value.SetNumber(number);
        EXPECT_TRUE(CObjectRegistry::SetValueByName(id, name, value)) << name;
    }
    static void SetTexts(uint64_t id, const char* name, const std::vector<std::string>& texts) {
        CValue value;
        value.SetFromStringArray(texts, static_cast<uint32_t>(texts.size()), 1, 1);
        EXPECT_TRUE(CObjectRegistry::SetValueByName(id, name, value)) << name;
    }
    // The report's "Cols": a handle of each column object.
    static void SetColumns(uint64_t report, const std::vector<uint64_t>& ids) {
        CValue columns;
        for (uint64_t id : ids) {
            CValue handle;
            handle.SetObjectHandle(id);
            columns.AppendAlong(handle, 0);
        }
        EXPECT_TRUE(CObjectRegistry::SetValueByName(report, "Cols", columns));
    }

private:
    std::vector<std::unique_ptr<CValue>> m_keep;
};
