// Temporary stand-ins for compiled-in content that has not landed yet, so
// the scene tests link. Weak: the real tables win as soon as they exist.
#include <cstdint>

#define PENDING __attribute__((weak))

// A const at namespace scope would be private to this file without extern, and other files could
// not link to it. The empty braces leave nine null images, and the lengths below are nine zeros to
// match.
PENDING extern const unsigned char *const tune_image[9] = {};
PENDING extern const int tune_length[9] = {};
PENDING extern const char *const tunename[9] = {"one", "two", "three", "four", "five",
                                               "six", "seven", "eight", "bonus"};
PENDING extern const char *const author[9] = {"a", "b", "c", "d", "e", "f", "g", "h", "i"};
PENDING extern const char *const authnotes[9] = {"notes one", "notes two", "", "", "",
                                                "", "", "", "notes bonus"};
PENDING extern const char *const othertexts[8] = {"one", "two", "three", "four",
                                                 "five", "six", "seven", "eight"};
// The null pointer at the end lets a reader walk the lines without knowing how many there are.
PENDING extern const char *const top_blah[7] = {"idle one", "idle two", "idle three",
                                               "idle four", "idle five", "idle six", nullptr};
// Empty braces zero the whole array, here 12600 bytes, so code that reads by offset stays within
// storage of the declared size.
PENDING extern const uint8_t sboxtop[360 * 35] = {};
PENDING extern const uint8_t sboxbot[360 * 35] = {};
PENDING extern const uint8_t sboxclos[24 * 24] = {};
PENDING extern const uint8_t sboxclosp[24 * 24] = {};
PENDING extern const uint8_t sboxupp[28 * 26] = {};
PENDING extern const uint8_t sboxdownp[28 * 26] = {};
PENDING extern const uint8_t introfont[44000] = {};
PENDING extern const int8_t llorder[37] = {};
