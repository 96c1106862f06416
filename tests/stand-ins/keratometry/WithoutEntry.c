/* A loadable library under the keratometry library's name that lacks its entry. */
int TessaluneEccSomethingElse(void) { return 1; }
