// Temporary weak stand-ins for the tune texts and images, which are still
// being composed, so the text tests link. The real tables win once they land.
#define PENDING __attribute__((weak))

PENDING extern const unsigned char *const tune_image[9] = {};
PENDING extern const int tune_length[9] = {};
PENDING extern const char *const tunename[9] = {};
PENDING extern const char *const author[9] = {};
PENDING extern const char *const authnotes[9] = {};

// Referenced by text_screen, so the linker takes this file from the archive.
int pending_text_linked = 1;
