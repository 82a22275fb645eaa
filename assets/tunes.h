// The nine compiled-in tunes and their texts. The images are QBL modules
// made by qblscore from assets/tunes/*.qbs; tune_length is what the loader
// is passed. Images 0..7 carry one zero byte past their length, image 8 none.
#pragma once

extern const unsigned char *const tune_image[9];
extern const int tune_length[9];
extern const char *const tunename[9];   // title, lower case
extern const char *const author[9];     // composer, lower case
extern const char *const authnotes[9];  // the composer's notes, lower case
