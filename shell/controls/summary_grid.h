#pragma once
#include <functional>
#include <string>

#include "shell/controls/data_grid.h"

// The table of the summary views (sequences, PID loops, logging and export sets): a name
// and a status per row, sorted by name. A double click on a row opens that item through
// the open handler, with the view's connection name.
class CSummaryGrid : public CDataGrid {
    Q_OBJECT

public:
    using OpenHandler = std::function<void(const std::string& connection, const std::string& name)>;

    explicit CSummaryGrid(QWidget* parent = nullptr);

    void OnSetup() override;
    void OnDoubleClick(int column, int row, bool handled) override;

    std::string m_connectionName;
    OpenHandler m_openHandler;
};

// The open handlers of the four summary views: each opens the named item of the named
// connection in the document, and does nothing when the connection is not found.
void OpenSummarySequence(const std::string& connection, const std::string& name);
void OpenSummaryPID(const std::string& connection, const std::string& name);
void OpenSummaryLogging(const std::string& connection, const std::string& name);
void OpenSummaryExport(const std::string& connection, const std::string& name);
