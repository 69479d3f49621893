/*
 * Registers the import set for archives; its behaviour is inherited.
 */
#include "logging/import_set.h"

KV_IMPLEMENT_SERIAL(CImport, CLogging, VERSIONABLE_SCHEMA | 1)

CImport::CImport() = default;
CImport::~CImport() = default;
