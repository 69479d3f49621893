#include "logging/ui/import_dlg.h"

void RunTextImport(const QString&, QWidget*) {}
