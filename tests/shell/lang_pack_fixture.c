/* A language pack for the start-up tests: "Start" counts its calls, "GetCodePage" answers
   1253, "GetResourceTexts" renames a menu, a dialog caption and a string-table alert, and
   "GetResourceImages" replaces the start-up picture and gives a cursor. Built a second time with KV_PLAIN_PACK for a pack without any of these, and a third time
   with KV_MISMATCHED_PACK for a pack whose texts hold other conversion codes than the
   program's texts that are filled with values. */
#if defined(KV_MISMATCHED_PACK)
#include <stddef.h>

#include "plugins/shared/language_pack_contract.h"

static const KvResourceText kTexts[] = {
    {60997, NULL, "Takt = %s, Versatz = %s: "},
    {61045, NULL, "Zu viele Dimensionen @ %s"},
    {61046, NULL, "Zu viele Parameter @ %f"},
    {61047, NULL, "@ ohne Namen, bei %s"},
    {61048, NULL, "Zu tief verschachtelt @ %d %d"},
    {61049, NULL, "Keine Zeitkonstanten @ %s"},
    {8210, NULL, "C1117 Kurvenfehler: %d"},
    {8097, NULL, "C1007 Keine Verbindung, Fehler: %s"},
    {8113, NULL, "C1023 Alarmdatei %d nicht offen"},
    {8126, NULL, "%d - Fehler in Ablauf %s"},
    {8134, NULL, "%s - Ablauf %s, Zeile %s"},
    {8181, NULL, "C1088 Rechenfehler: %d"},
    {61003, NULL, "%s von %s"},
    {0, NULL, NULL},
};

const KvResourceText* GetResourceTexts(void) {
    return kTexts;
}
#elif !defined(KV_PLAIN_PACK)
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

/* A red square of 4 x 4 pixels (PNG), as the start-up picture and as cursor 9999. */
static const unsigned char kRedSquare[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x04, 0x00, 0x00, 0x00, 0x04, 0x08, 0x02, 0x00, 0x00, 0x00, 0x26, 0x93, 0x09, 0x29, 0x00, 0x00, 0x00, 0x10, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x47, 0x0c, 0xc4, 0x71, 0x00, 0xae, 0x93, 0x0f, 0xf1,
    0xd0, 0x5f, 0x23, 0x9e, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

static const KvResourceImage kImages[] = {
    {119, KV_RESOURCE_BITMAP, kRedSquare, sizeof kRedSquare, 0, 0},
    {9999, KV_RESOURCE_CURSOR, kRedSquare, sizeof kRedSquare, 1, 2},
    {0, 0, NULL, 0, 0, 0},
};

const KvResourceImage* GetResourceImages(void) {
    return kImages;
}
#else
int PackVersion(void) {
    return 1;
}
#endif
