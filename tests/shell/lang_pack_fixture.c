/* A language pack for the start-up tests: "Start" counts its calls, "GetCodePage" answers
   1253, "GetResourceTexts" renames a menu, a dialog caption and a string-table alert, and
   "GetResourceImages" replaces the start-up picture, the image strips of the workspace
   tree, the completion list and the editor margin, and gives a cursor. Built a second
   time with KV_PLAIN_PACK for a pack without any of these, and a third time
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
#include <stdint.h>
#include <string.h>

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

/* The bytes of a 24-bit bitmap file (BMP) of images side by side. */
#define STRIP_SIZE(count, width, height) (54 + (((count) * (width) * 3 + 3) & ~3) * (height))

static void Put(unsigned char* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = (unsigned char)(value >> (8 * i));
}

/* `count` images, each `width` x `height` pixels of its colour (0xRRGGBB) but for its
   top-left pixel, which has the mask colour. */
static void MakeStrip(unsigned char* file, int count, int width, int height, const uint32_t* colours,
                      uint32_t mask) {
    const int row = (count * width * 3 + 3) & ~3;
    const uint32_t size = (uint32_t)STRIP_SIZE(count, width, height);
    memset(file, 0, size);
    file[0] = 'B';
    file[1] = 'M';
    Put(file + 2, size, 4);
    Put(file + 10, 54, 4);
    Put(file + 14, 40, 4);
    Put(file + 18, (uint32_t)(count * width), 4);
    Put(file + 22, (uint32_t)height, 4); /* rows bottom up */
    Put(file + 26, 1, 2);
    Put(file + 28, 24, 2);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < count * width; ++x) {
            const uint32_t colour = x % width == 0 && y == 0 ? mask : colours[x / width];
            unsigned char* pixel = file + 54 + (height - 1 - y) * row + 3 * x;
            pixel[0] = (unsigned char)colour; /* blue, green, red */
            pixel[1] = (unsigned char)(colour >> 8);
            pixel[2] = (unsigned char)(colour >> 16);
        }
}

/* The workspace tree's strip with two images only (red, blue), silver see-through; the
   completion list's with fourteen green ones, white see-through; the margin's marks
   (bookmark orange, breakpoint azure, third kind olive), magenta see-through. */
static const uint32_t kTreeColours[] = {0xFF0000, 0x0000FF};
static unsigned char g_tree[STRIP_SIZE(2, 16, 16)];
static const uint32_t kListColours[] = {0x00C000, 0x00C000, 0x00C000, 0x00C000, 0x00C000, 0x00C000, 0x00C000,
                                        0x00C000, 0x00C000, 0x00C000, 0x00C000, 0x00C000, 0x00C000, 0x00C000};
static unsigned char g_list[STRIP_SIZE(14, 16, 16)];
static const uint32_t kMarkColours[] = {0xFF8000, 0x0080FF, 0x808000};
static unsigned char g_marks[STRIP_SIZE(3, 17, 13)];

static const KvResourceImage kImages[] = {
    {119, KV_RESOURCE_BITMAP, kRedSquare, sizeof kRedSquare, 0, 0},
    {9999, KV_RESOURCE_CURSOR, kRedSquare, sizeof kRedSquare, 1, 2},
    {28364, KV_RESOURCE_BITMAP, g_tree, sizeof g_tree, 0, 0},
    {28168, KV_RESOURCE_BITMAP, g_list, sizeof g_list, 0, 0},
    {28167, KV_RESOURCE_BITMAP, g_marks, sizeof g_marks, 0, 0},
    {0, 0, NULL, 0, 0, 0},
};

const KvResourceImage* GetResourceImages(void) {
    MakeStrip(g_tree, 2, 16, 16, kTreeColours, 0xC0C0C0);
    MakeStrip(g_list, 14, 16, 16, kListColours, 0xFFFFFF);
    MakeStrip(g_marks, 3, 17, 13, kMarkColours, 0xFF00FF);
    return kImages;
}
#else
int PackVersion(void) {
    return 1;
}
#endif
