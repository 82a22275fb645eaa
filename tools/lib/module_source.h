// A module or a score, wherever a tool takes a module: a file whose name
// ends in ".qbs" is compiled as a score, any other file is read as a QBL or
// AHX module image.
#pragma once

#include "replayer/qbl_replay.h"

#include <cstdint>
#include <string>
#include <vector>

// True when path names a score (ends in ".qbs").
bool is_score_path(const std::string &path);

// The module image of path: the compiled score, or the file's bytes. On
// failure returns false with err one line: "file:line: what is wrong" for a
// score, "path: reason" for a file that cannot be read (read_input_file:
// regular files up to its bound only).
// When warnings is given it receives the score compiler's warnings, one
// line "file:line: warning: ..." each.
bool read_module_image(const std::string &path, std::vector<uint8_t> &image,
                       std::string &err, std::vector<std::string> *warnings = nullptr);

// Loads an image as a tune started at subsong 0 (call qbl_InitReplayer
// first); the tune keeps no pointer into the image. When the replayer
// refuses it, returns null and err is what the loader said ("Invalid
// file."), which then does not reach standard output.
qbl_tune *load_module_image(const std::vector<uint8_t> &image, uint32_t frequency,
                            int32_t stereo_mode, std::string &err);

// "QBL", "AHX", or "" for an image that is neither.
const char *module_image_format(const std::vector<uint8_t> &image);

// read_module_image then load_module_image; err is prefixed with the path
// when the loader refuses the image.
qbl_tune *load_module_source(const std::string &path, uint32_t frequency,
                             int32_t stereo_mode, std::string &err);
