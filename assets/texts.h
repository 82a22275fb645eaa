// The disk's words shown in the garden: the eight box texts and the idle
// captions. All lower case; the box texts use the box markup.
#pragma once

// One text per petal of the second flower: welcome, credits, greetings,
// the tools, three notes from the makers, closing.
extern const char *const othertexts[8];

// Six one-line idle captions, then a null entry.
extern const char *const idle_captions[7];
