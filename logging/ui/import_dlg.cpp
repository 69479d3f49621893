#include "logging/ui/import_dlg.h"
