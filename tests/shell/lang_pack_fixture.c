/* A language pack for the start-up tests: "Start" counts its calls and "GetCodePage"
   answers 1253. Built a second time with KV_PLAIN_PACK for a pack without either. */
#ifndef KV_PLAIN_PACK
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
#else
int PackVersion(void) {
    return 1;
}
#endif
