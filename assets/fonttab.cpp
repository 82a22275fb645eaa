// The glyph order and the column tables of the two fonts. The strips that
// go with them are generated (assets/fonts.cpp); these tables are fixed.
#include "assets/fonttab.h"

const char *const fntab = "abcdefghijklmnopqrstuvwxyz0123456789!=.,:;()\"/_-#%*'?@";

// First strip column of each glyph; the last entry is the strip width.
const int32_t foffsb[55] = {
    0,   16,  30,  47,  64,  77,  89,  107, 124, 130, 145, 160, 172, 192,
    208, 227, 240, 259, 272, 285, 299, 313, 328, 350, 364, 378, 392, 410,
    419, 432, 445, 460, 473, 487, 499, 512, 527, 534, 542, 549, 556, 563,
    571, 581, 593, 602, 610, 623, 631, 649, 667, 677, 682, 695, 714};
const int32_t foffss[55] = {
    0,   8,   15,  24,  32,  38,  44,  52,  60,  64,  71,  79,  85,  95,
    103, 112, 119, 128, 135, 142, 149, 157, 166, 176, 183, 190, 197, 206,
    210, 217, 223, 231, 237, 244, 250, 257, 264, 268, 272, 275, 278, 281,
    285, 290, 296, 302, 309, 315, 319, 330, 342, 347, 350, 356, 367};

