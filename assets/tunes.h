// The compiled-in tunes and their texts. The images are QBL modules made by
// qblscore from assets/tunes/*.qbs (one score a digit, "0-name.qbs" ...);
// tune_length is what the loader is passed. Every image but the last
// carries one zero byte past its length.
#pragma once

constexpr int tune_count = 9;               // tunes 0 .. tune_count - 1
constexpr int bonus_tune = tune_count - 1;  // the one a cloud hides

extern const unsigned char *const tune_image[tune_count];
extern const int tune_length[tune_count];
extern const char *const tunename[tune_count];   // title, lower case
extern const char *const author[tune_count];     // composer, lower case
extern const char *const authnotes[tune_count];  // the composer's notes, lower case
