/* A language pack for the start-up tests: "Start" counts its calls, "GetCodePage" answers
   1253, and "GetResourceTexts" renames a menu, a dialog caption and a string-table alert.
   Built a second time with KV_PLAIN_PACK for a pack without any of these. */
#ifndef KV_PLAIN_PACK
#include <stddef.h>

#include "plugins/shared/language_pack_contract.h"

static int g_startCalls = 0;

int Start(void) {
    return ++g_startCalls;
}

int GetCodePage(void) {
    return 1253;
}

int StartCalls(void) {
    return g_startCalls;
}

static const KvResourceText kTexts[] = {
    {128, "&View", "&Ansicht"},
    {278, "Preferences", "Einstellungen"},
    {8090, NULL, "C1000 Kanal oder Funktion nicht gefunden"},
    {0, NULL, NULL},
};

const KvResourceText* GetResourceTexts(void) {
    return kTexts;
}
#else
int PackVersion(void) {
    return 1;
}
#endif
