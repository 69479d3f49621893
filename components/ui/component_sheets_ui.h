#pragma once
#include <QPointer>
#include <QWidget>

#include "components/component_sheets.h"

class CDisplayPropSheet;

// The display property sheets of the value, descriptive text, text and panel components:
// the sheet of the data's kind with its pages, filled from the data, run modally over the
// owner window and, after OK, written back into the data.
class CComponentSheetsUi : public CComponentSheets {
public:
    explicit CComponentSheetsUi(QWidget* owner = nullptr) : m_owner(owner) {}
    void SetOwner(QWidget* owner) { m_owner = owner; }

    bool Run(SComponentSheet& data) override;

    // The sheet of the data's kind with its pages added and filled, not yet shown.
    static void Fill(CDisplayPropSheet& sheet, const SComponentSheet& data);
    // The pages' fields back into the data (after OK).
    static void TakeBack(CDisplayPropSheet& sheet, SComponentSheet& data);
    // The caption's string id and the help key of the data's kind.
    static int CaptionId(SComponentSheet::EKind kind);
    static const char* HelpKey(SComponentSheet::EKind kind);

private:
    QPointer<QWidget> m_owner;
};

// Makes these sheets the ones the components open, over the window given.
void InstallComponentSheets(QWidget* owner);
