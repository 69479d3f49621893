/*
 * Completes the class's KV_DECLARE_DYNAMIC, naming CObject as its base.
 */
#include "shell/editor/formater.h"

KV_IMPLEMENT_DYNAMIC(CQRFormater, CObject)
