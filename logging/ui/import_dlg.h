#pragma once
#include <QString>

class QWidget;

// The "Import File:" dialog on a delimited text file, which reads its columns into
// virtual channels; nothing yet.
void RunTextImport(const QString& path, QWidget* parent = nullptr);
