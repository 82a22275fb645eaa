// Writing an output file so that nothing is ever clobbered or left
// half-written.
//
// A regular file or a new path is written to a temporary file in the same
// directory as the real target (symlinks are followed, so the link's target
// is written and the link stays), flushed to disk and renamed over the
// target only when every byte is there; on any failure the temporary file is
// removed and the target is untouched. Outputs that are not regular files
// (a device such as /dev/null, a FIFO, or "-" for standard output) cannot be
// replaced: they are written directly, and a write error there is reported
// all the same. (A replaced file is a new file: other hard links to the old
// one keep the old contents; a set-user-ID or set-group-ID bit is kept only
// while the owner stays the same.) A symlink is not followed where anyone
// may have planted it: in a sticky world-writable folder such as /tmp, when
// it belongs to neither the writer nor the folder's owner. A writable file
// in a folder the writer cannot add to is written in place, with a note on
// stderr that it was not atomic. SIGINT, SIGTERM and SIGHUP, where the program
// leaves them at their default, remove every temporary file still open and
// then end the program by the same signal.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

// An output being written. Fields are private to atomic_file.cpp; error
// holds the reason for the last failure ("cannot write PATH: ...").
struct out_file {
  int fd = -1;
  bool direct = false;     // written in place: a device, FIFO or stdout
  bool in_place = false;   // a regular file in a folder that takes no new file
  std::string path;        // as given, for messages
  std::string target;      // the file renamed onto (symlinks resolved)
  std::string tmp;         // the temporary file, while open
  off_t written = 0;       // bytes appended by out_write
  off_t handed = 0;        // of those, bytes already handed to the disk
  std::string error;
};

// Opens path for writing ("-": standard output); false with f.error set.
bool out_open(out_file &f, const std::string &path);

// Appends n bytes; false with f.error set (then call out_abandon).
bool out_write(out_file &f, const void *data, size_t n);

// True when the output can be written again from its start (out_rewrite):
// a file being written through a temporary file.
bool out_can_rewrite(const out_file &f);

// Overwrites n bytes at the start of a rewritable output (a header whose
// sizes are known only at the end); false with f.error set.
bool out_rewrite(out_file &f, const void *data, size_t n);

// Finishes: flushes to disk, closes and renames onto the target; false with
// f.error set and nothing left behind.
bool out_commit(out_file &f);

// Gives up: closes and removes the temporary file; the target is untouched.
void out_abandon(out_file &f);

// out_open + out_write + out_commit of one buffer; false with *error set.
bool write_whole_file(const std::string &path, const void *data, size_t n,
                      std::string *error = nullptr);

// True when both paths name the same existing file (same device and inode,
// after following symlinks): writing one would destroy the other.
bool same_file(const std::string &a, const std::string &b);

// Every write goes through this; tests replace it to fail on purpose (a
// full disk after so many bytes). Same contract as write(2).
extern ssize_t (*out_write_hook)(int fd, const void *data, size_t n);
