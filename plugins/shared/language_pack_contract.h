#ifndef KV_LANGUAGE_PACK_CONTRACT_H
#define KV_LANGUAGE_PACK_CONTRACT_H
/* The texts a language pack library hands the program. Besides the optional exports
   "Start" and "GetCodePage", a pack may export "GetResourceTexts" (KvGetResourceTextsFn):
   a table of the texts it replaces, ended by an entry whose text is NULL. The table stays
   valid while the library is loaded; the program copies it once, at load.

   An entry names a resource by its id (a menu, a dialog, a string-table entry) and the
   program's own English text in it that it replaces, exactly as the program has it
   (mnemonic "&" included). A NULL or empty source replaces the resource's one text: the
   form for string-table entries. Texts are UTF-8.

   A pack may also export "GetResourceImages" (KvGetResourceImagesFn): the bitmaps and
   cursors it replaces, by resource id, each as the bytes of an image file (PNG or BMP),
   ended by an entry whose data is NULL. Valid while the library is loaded; the program
   copies it once, at load. What a pack lacks comes from the program's own. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KvResourceText {
    int32_t id;
    const char* source;
    const char* text;
} KvResourceText;

typedef const KvResourceText* (*KvGetResourceTextsFn)(void);

enum { KV_RESOURCE_CURSOR = 1, KV_RESOURCE_BITMAP = 2 };

typedef struct KvResourceImage {
    int32_t id;
    int32_t kind; /* KV_RESOURCE_CURSOR or KV_RESOURCE_BITMAP */
    const unsigned char* data;
    uint32_t size;
    int32_t hotX, hotY; /* a cursor's hot spot, in the image's pixels */
} KvResourceImage;

typedef const KvResourceImage* (*KvGetResourceImagesFn)(void);

#ifdef __cplusplus
}
#endif

#endif
