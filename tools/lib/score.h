// Scores: QBL modules written as plain text, one tracker sheet per tune
// (assets/tunes/FORMAT.md describes the language). score_compile turns a
// score into a module image; score_dump writes any image back as a score.
// The compiler writes one canonical image per score (empty steps as the
// 1-byte marker, track 0 left out when it is empty, unread bits zero, the
// names right after the last instrument), so score -> image -> score ->
// image gives the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Compiles score text into a QBL image. On an error returns false, leaves
// image empty and sets err to one line "file:line: what is wrong". When
// warnings is given it receives one line "file:line: warning: ..." for each
// track that plays with a pan or channel volume another track set.
bool score_compile(const std::string &text, const std::string &file,
                   std::vector<uint8_t> &image, std::string &err,
                   std::vector<std::string> *warnings = nullptr);

// Writes a QBL image as score text. Returns false with err set to one line
// when the image is not a complete QBL module (wrong magic or version, or
// it ends inside a part). Bits and bytes the player never reads are dropped.
bool score_dump(const uint8_t *image, size_t length, std::string &text,
                std::string &err);

// One tune of the compiled-in set.
struct score_tune {
  std::string file;            // the score's path, for the messages
  std::vector<uint8_t> image;  // the compiled module
  std::vector<std::string> warnings;  // from score_compile
};

// Finds the nine scores "<dir>/<digit>-<name>.qbs", one for each digit 0..8,
// and compiles them into tunes (index = digit). False with err on a missing,
// doubled or broken score.
bool score_compile_set(const std::string &dir, std::vector<score_tune> &tunes,
                       std::string &err);

// The C++ source of assets/tune_images.cpp for nine compiled tunes: the
// images 0..7 carry one trailing zero byte outside their length, image 8
// none. The text depends only on the images.
std::string score_images_source(const std::vector<score_tune> &tunes);

// Reads a whole file into out (a regular file of at most 16 MiB); false when
// it cannot be read.
bool score_read_file(const std::string &path, std::string &out);
