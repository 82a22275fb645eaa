// The score compiler and its inverse, the dump. A score is read line by line
// into a module record, checked as a whole, and then laid out byte by byte
// in the QBL order: header, subsongs, positions, tracks, instruments, names.
#include "tools/lib/score.h"
#include "tools/lib/read_file.h"

#include "assets/tunes.h"
#include "replayer/qbl_layout.h"
#include "replayer/qbl_tables.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <set>

namespace {

// ---- tables ---------------------------------------------------------------

const char *const note_names[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                    "F#", "G-", "G#", "A-", "A#", "B-"};
// Performance-list waveforms 1..4; 0 keeps the current one, 5..7 are raw.
const char *const wave_names[5] = {"...", "tri", "saw", "sqr", "noi"};

constexpr int max_channels = 16;   // the player has 16 voices
constexpr int max_positions = 1000;
constexpr int max_instruments = 64;
constexpr int max_rows = 64;

// ---- the module record ----------------------------------------------------

struct step {
  uint8_t note = 0, ins = 0, c1 = 0, p1 = 0, c2 = 0, p2 = 0;
  bool empty() const { return !note && !ins && !c1 && !p1 && !c2 && !p2; }
};

struct pentry {
  uint8_t note = 0, fixed = 0, wave = 0, c0 = 0, p0 = 0, c1 = 0, p1 = 0;
};

struct instr {
  std::string name;
  int volume = 64, wave = 2;
  int attack_f = 1, attack_v = 64, decay_f = 1, decay_v = 64;
  int sustain = 0, release_f = 1, release_v = 0;
  int flower = 0, fupper = 0, fspeed = 0;
  int sqlower = 0, squpper = 0, sqspeed = 0;
  int vdelay = 0, vspeed = 0, vdepth = 0;
  int hcframes = 0, hcrelease = 0;
  int pspeed = 1;
  std::vector<pentry> plist;
};

struct track {
  bool defined = false;
  step rows[max_rows];
  int line[max_rows] = {};   // score line of each row, 0 if none
  bool written[max_rows] = {};  // the row is on the track's own lines
  // An echo: track echo_of, echo_delay rows later; rows written under the
  // echo's line replace the echo's rows.
  int echo_of = -1, echo_delay = 0, echo_ins = 0, echo_line = 0;
  bool echo_notes_only = false;
};

struct position {
  uint8_t trk[max_channels] = {};
  int8_t tr[max_channels] = {};
  int count = 0;   // entries written on the line
  int line = 0;
};

struct module {
  std::string title;
  int mult = 1, rows = 64, channels = 0, stereo = 4, gain = 100, restart = 0;
  int restart_line = 0, subsong_line = 0;
  std::vector<int> groove;   // row tempos in turn, empty for none
  int groove_channel = 0, groove_line = 0;
  std::vector<int> subsongs;
  std::vector<instr> ins;        // instrument 1 is ins[0]
  track tracks[256];
  std::vector<position> pos;
};

// ---- small text helpers ---------------------------------------------------

struct token {
  std::string text;
  bool quoted = false;
};

std::string quote(const std::string &s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 32 || c > 126) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

std::string hex_byte(char c) {
  char buf[8];
  snprintf(buf, sizeof buf, "0x%02X", (unsigned char)c);
  return buf;
}

int hexval(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool all_digits(const std::string &s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string note_name(int n) {
  if (n == 0) return "---";
  if (n > 60) return "n" + std::to_string(n);
  return note_names[(n - 1) % 12] + std::to_string((n - 1) / 12 + 1);
}

std::string command_text(int c, int p) {
  if (c == 0 && p == 0) return "...";
  char buf[8];
  snprintf(buf, sizeof buf, "%X%02X", c, p);
  return buf;
}

std::string wave_text(int w) {
  if (w < 5) return wave_names[w];
  return "w" + std::to_string(w);
}

std::string pnote_text(int note, int fixed) {
  if (note == 0) return "---";
  if (fixed) return note_name(note);
  return "+" + std::to_string(note - 1);
}

// ---- the reader -----------------------------------------------------------

struct reader {
  std::string file;
  int line = 0;
  std::string err;
  module m;

  bool fail(const std::string &what, int at = -1) {
    if (err.empty())
      err = file + ":" + std::to_string(at < 0 ? line : at) + ": " + what;
    return false;
  }

  bool number(const token &t, int lo, int hi, const char *what, int &out) {
    if (t.quoted || !all_digits(t.text) || t.text.size() > 6)
      return fail(std::string(what) + " must be a number, not '" + t.text + "'");
    int v = std::stoi(t.text);
    if (v < lo || v > hi)
      return fail(std::string(what) + " must be " + std::to_string(lo) + ".." +
                  std::to_string(hi) + ", not " + t.text);
    out = v;
    return true;
  }

  // Splits a line into tokens; ';' starts a comment outside quotes.
  bool split(const std::string &s, std::vector<token> &out) {
    size_t i = 0;
    while (i < s.size()) {
      char c = s[i];
      if (c == ';') break;
      if (c == ' ' || c == '\t' || c == '\r') {
        i++;
        continue;
      }
      token t;
      if (c == '"') {
        t.quoted = true;
        i++;
        for (;;) {
          if (i >= s.size()) return fail("a quoted name is not closed");
          char d = s[i++];
          if (d == '"') break;
          if ((unsigned char)d < 32 || d == 127)
            return fail("a quoted name holds the raw control byte " + hex_byte(d) +
                        "; write it as \\xNN (01..ff)");
          if (d != '\\') {
            t.text += d;
            continue;
          }
          if (i >= s.size()) return fail("a quoted name ends in '\\'");
          char e = s[i++];
          if (e == 'x') {
            int hi = i < s.size() ? hexval(s[i]) : -1;
            int lo = i + 1 < s.size() ? hexval(s[i + 1]) : -1;
            if (hi < 0 || lo < 0) return fail("'\\x' needs two hex digits (01..ff)");
            if (hi == 0 && lo == 0) return fail("'\\x00' would end the name; write 01..ff");
            t.text += char(hi * 16 + lo);
            i += 2;
          } else if (e == '"' || e == '\\') {
            t.text += e;
          } else {
            return fail(std::string("unknown escape '\\") + e + "' in a name");
          }
        }
      } else {
        while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != '\r' &&
               s[i] != ';') {
          if ((unsigned char)s[i] < 32 || s[i] == 127)
            return fail("the raw control byte " + hex_byte(s[i]) + " is not part of a score");
          t.text += s[i++];
        }
      }
      out.push_back(t);
    }
    return true;
  }

  // A note name (C-1 .. B-5 are 1..60), "---" or a raw "nNN".
  bool note(const std::string &s, int &out, int maxraw) {
    if (s == "---") {
      out = 0;
      return true;
    }
    if (s.size() > 1 && s[0] == 'n' && all_digits(s.substr(1)) && s.size() <= 4) {
      int v = std::stoi(s.substr(1));
      if (v >= 1 && v <= maxraw) {
        out = v;
        return true;
      }
      return fail("raw note '" + s + "' is out of range");
    }
    if (s.size() == 3 && s[2] >= '1' && s[2] <= '5') {
      for (int k = 0; k < 12; k++)
        if (s.compare(0, 2, note_names[k]) == 0) {
          out = (s[2] - '1') * 12 + k + 1;
          return true;
        }
    }
    return fail("'" + s + "' is not a note (C-1 .. B-5, C#3, or ---)");
  }

  bool command(const std::string &s, uint8_t &c, uint8_t &p) {
    if (s == "...") {
      c = p = 0;
      return true;
    }
    int a = s.size() == 3 ? hexval(s[0]) : -1;
    int b = s.size() == 3 ? hexval(s[1]) : -1;
    int d = s.size() == 3 ? hexval(s[2]) : -1;
    if (a < 0 || b < 0 || d < 0)
      return fail("'" + s + "' is not a command (one hex digit and a hex "
                  "parameter, like C40, or ...)");
    c = uint8_t(a);
    p = uint8_t(b * 16 + d);
    return true;
  }

  bool header_line(const std::vector<token> &t, std::set<std::string> &seen) {
    const std::string &k = t[0].text;
    if (!seen.insert(k).second) return fail(k + " is given twice");
    if (k == "title") {
      if (t.size() != 2 || !t[1].quoted)
        return fail("title takes one quoted name");
      if (t[1].text.size() > 127) return fail("the title is longer than 127");
      m.title = t[1].text;
      return true;
    }
    if (k == "groove") {
      // groove T1 T2 ... channel C
      m.groove_line = line;
      if (t.size() < 5 || t[t.size() - 2].text != "channel")
        return fail("groove takes two or more row tempos, then 'channel' and the "
                    "channel that carries them");
      for (size_t i = 1; i + 2 < t.size(); i++) {
        int v;
        if (!number(t[i], 1, 255, "a groove tempo", v)) return false;
        m.groove.push_back(v);
      }
      if (m.groove.size() > 64) return fail("a groove has at most 64 tempos");
      return number(t.back(), 0, max_channels - 1, "the groove's channel", m.groove_channel);
    }
    if (k == "subsongs") {
      m.subsong_line = line;
      if (t.size() > 256) return fail("more than 255 subsongs");
      for (size_t i = 1; i < t.size(); i++) {
        int v;
        if (!number(t[i], 0, max_positions - 1, "a subsong start", v)) return false;
        m.subsongs.push_back(v);
      }
      return true;
    }
    if (t.size() != 2) return fail(k + " takes one number");
    if (k == "multiplier") return number(t[1], 1, 4, "multiplier", m.mult);
    if (k == "rows") return number(t[1], 1, max_rows, "rows", m.rows);
    if (k == "channels") return number(t[1], 4, max_channels, "channels", m.channels);
    if (k == "stereo") return number(t[1], 0, 4, "stereo", m.stereo);
    if (k == "gain") return number(t[1], 0, 255, "gain", m.gain);
    m.restart_line = line;
    return number(t[1], 0, max_positions - 1, "restart", m.restart);
  }

  bool instrument_line(const std::vector<token> &t, instr &in,
                       std::set<std::string> &seen) {
    const std::string &k = t[0].text;
    if (!seen.insert(k).second) return fail(k + " is given twice for this instrument");
    auto args = [&](size_t n) {
      return t.size() == n + 1 ||
             fail(k + " takes " + std::to_string(n) + (n == 1 ? " number" : " numbers"));
    };
    if (k == "volume") return args(1) && number(t[1], 0, 64, "volume", in.volume);
    if (k == "wave") return args(1) && number(t[1], 0, 5, "wave", in.wave);
    if (k == "attack")
      return args(2) && number(t[1], 1, 255, "attack frames", in.attack_f) &&
             number(t[2], 0, 255, "attack level", in.attack_v);
    if (k == "decay")
      return args(2) && number(t[1], 1, 255, "decay frames", in.decay_f) &&
             number(t[2], 0, 255, "decay level", in.decay_v);
    if (k == "sustain") return args(1) && number(t[1], 0, 255, "sustain frames", in.sustain);
    if (k == "release")
      return args(2) && number(t[1], 1, 255, "release frames", in.release_f) &&
             number(t[2], 0, 255, "release level", in.release_v);
    if (k == "filter")
      return args(3) && number(t[1], 0, 127, "filter lower", in.flower) &&
             number(t[2], 0, 63, "filter upper", in.fupper) &&
             number(t[3], 0, 63, "filter speed", in.fspeed);
    if (k == "square")
      return args(3) && number(t[1], 0, 255, "square lower", in.sqlower) &&
             number(t[2], 0, 255, "square upper", in.squpper) &&
             number(t[3], 0, 255, "square speed", in.sqspeed);
    if (k == "vibrato")
      return args(3) && number(t[1], 0, 255, "vibrato delay", in.vdelay) &&
             number(t[2], 0, 255, "vibrato speed", in.vspeed) &&
             number(t[3], 0, 15, "vibrato depth", in.vdepth);
    if (k == "hardcut") {
      if (t.size() == 3 && t[2].text != "release")
        return fail("hardcut takes frames and optionally 'release', not '" +
                    t[2].text + "'");
      if (t.size() != 2 && t.size() != 3)
        return fail("hardcut takes frames and optionally 'release'");
      in.hcrelease = t.size() == 3;
      return number(t[1], 0, 7, "hardcut frames", in.hcframes);
    }
    return args(1) && number(t[1], 0, 255, "plist speed", in.pspeed);
  }

  bool plist_entry(const std::vector<token> &t, instr &in) {
    int idx;
    if (!number(t[0], 0, 254, "entry number", idx)) return false;
    if (idx != int(in.plist.size()))
      return fail("entry " + std::to_string(in.plist.size()) + " comes next, not " +
                  t[0].text);
    if (t.size() != 5) return fail("a plist entry is: number note wave command command");
    pentry e;
    const std::string &n = t[1].text;
    int v = 0;
    if (n.size() > 1 && n[0] == '+') {
      if (!all_digits(n.substr(1)) || n.size() > 3 || std::stoi(n.substr(1)) > 62)
        return fail("relative note '" + n + "' must be +0 .. +62");
      e.note = uint8_t(std::stoi(n.substr(1)) + 1);
    } else {
      if (!note(n, v, 63)) return false;
      e.note = uint8_t(v);
      e.fixed = v != 0;
    }
    const std::string &w = t[2].text;
    int wv = -1;
    for (int k = 0; k < 5; k++)
      if (w == wave_names[k]) wv = k;
    if (w.size() == 2 && w[0] == 'w' && w[1] >= '5' && w[1] <= '7') wv = w[1] - '0';
    if (wv < 0) return fail("'" + w + "' is not a waveform (tri saw sqr noi or ...)");
    e.wave = uint8_t(wv);
    if (!command(t[3].text, e.c0, e.p0) || !command(t[4].text, e.c1, e.p1)) return false;
    in.plist.push_back(e);
    if (in.plist.size() > 255) return fail("more than 255 plist entries");
    return true;
  }

  bool track_row(const std::vector<token> &t, track &tr, int &last) {
    int r;
    if (!number(t[0], 0, max_rows - 1, "row", r)) return false;
    if (r <= last)
      return fail("row " + t[0].text + " does not follow row " + std::to_string(last));
    last = r;
    if (t.size() < 2 || t.size() > 5)
      return fail("a row is: number note [instrument [command [command]]]");
    step s;
    int v;
    if (!note(t[1].text, v, 255)) return false;
    if (v == qbl_empty_step) return fail("raw note n63 cannot be stored in a track");
    s.note = uint8_t(v);
    if (t.size() > 2 && t[2].text != "..") {
      int ins;
      if (!number(t[2], 0, 255, "instrument", ins)) return false;
      s.ins = uint8_t(ins);
    }
    if (t.size() > 3 && !command(t[3].text, s.c1, s.p1)) return false;
    if (t.size() > 4 && !command(t[4].text, s.c2, s.p2)) return false;
    tr.rows[r] = s;
    tr.line[r] = line;
    tr.written[r] = true;
    return true;
  }

  // track N echo SOURCE DELAY [ins I] [notes]
  bool echo_line(const std::vector<token> &t, track &tr) {
    tr.echo_line = line;
    if (!number(t[3], 0, 255, "the echoed track", tr.echo_of) ||
        !number(t[4], 1, max_rows - 1, "the echo's delay in rows", tr.echo_delay))
      return false;
    for (size_t i = 5; i < t.size(); i++) {
      if (t[i].text == "notes") {
        tr.echo_notes_only = true;
      } else if (t[i].text == "ins" && i + 1 < t.size()) {
        if (!number(t[++i], 1, max_instruments, "the echo's instrument", tr.echo_ins))
          return false;
      } else {
        return fail("an echo takes 'ins N' and 'notes' after its track and delay, not '" +
                    t[i].text + "'");
      }
    }
    return true;
  }

  bool position_line(const std::vector<token> &t) {
    int idx;
    if (!number(t[0], 0, max_positions - 1, "position number", idx)) return false;
    if (idx != int(m.pos.size()))
      return fail("position " + std::to_string(m.pos.size()) + " comes next, not " +
                  t[0].text);
    position p;
    p.line = line;
    p.count = int(t.size()) - 1;
    if (p.count > max_channels) return fail("more than 16 channels in a position");
    for (int c = 0; c < p.count; c++) {
      const std::string &s = t[c + 1].text;
      size_t sign = s.find_first_of("+-");
      std::string ts = s.substr(0, sign);
      if (!all_digits(ts) || ts.size() > 3 || std::stoi(ts) > 255)
        return fail("'" + s + "' is not a track (0..255, optionally +N or -N)");
      p.trk[c] = uint8_t(std::stoi(ts));
      if (sign != std::string::npos) {
        std::string xs = s.substr(sign + 1);
        int x = all_digits(xs) && xs.size() <= 3 ? std::stoi(xs) : 999;
        if (s[sign] == '-') x = -x;
        if (x < -128 || x > 127)
          return fail("'" + s + "': the transpose must be -128..127 semitones");
        p.tr[c] = int8_t(x);
      }
    }
    m.pos.push_back(p);
    return true;
  }

  bool read(const std::string &text) {
    enum { top, in_instr, in_track, in_positions } block = top;
    std::set<std::string> seen, iseen;
    bool plist_open = false, positions_seen = false;
    track *tr = nullptr;
    int last_row = -1;
    size_t at = 0;
    while (at <= text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string s = text.substr(at, end - at);
      at = end + 1;
      line++;
      std::vector<token> t;
      if (!split(s, t)) return false;
      if (t.empty()) continue;
      const std::string &k = t[0].text;
      if (t[0].quoted) return fail("a line starts with a quoted name");
      if (all_digits(k)) {
        if (block == in_instr && plist_open) {
          if (!plist_entry(t, m.ins.back())) return false;
        } else if (block == in_track) {
          if (!track_row(t, *tr, last_row)) return false;
        } else if (block == in_positions) {
          if (!position_line(t)) return false;
        } else {
          return fail("a numbered line outside a plist, a track or the positions");
        }
        continue;
      }
      static const std::set<std::string> ikeys = {
          "volume", "wave",   "attack",  "decay",   "sustain", "release",
          "filter", "square", "vibrato", "hardcut", "plist"};
      if (ikeys.count(k)) {
        if (block != in_instr) return fail(k + " belongs inside an instrument");
        if (!instrument_line(t, m.ins.back(), iseen)) return false;
        if (k == "plist") plist_open = true;
        continue;
      }
      static const std::set<std::string> hkeys = {
          "title", "multiplier", "rows", "channels", "stereo", "gain", "restart",
          "subsongs", "groove"};
      if (hkeys.count(k)) {
        if (block != top) return fail(k + " belongs in the header, before the instruments");
        if (!header_line(t, seen)) return false;
        continue;
      }
      if (k == "instrument") {
        int n;
        if (t.size() != 3 || !t[2].quoted)
          return fail("instrument takes a number and a quoted name");
        if (!number(t[1], 1, max_instruments, "instrument number", n)) return false;
        if (n != int(m.ins.size()) + 1)
          return fail("instrument " + std::to_string(m.ins.size() + 1) +
                      " comes next, not " + t[1].text);
        if (t[2].text.size() > 127) return fail("the name is longer than 127");
        m.ins.emplace_back();
        m.ins.back().name = t[2].text;
        block = in_instr;
        plist_open = false;
        iseen.clear();
        continue;
      }
      if (k == "track") {
        int n;
        if (t.size() != 2 && (t.size() < 5 || t[2].text != "echo"))
          return fail("track takes a number, or a number and 'echo TRACK ROWS'");
        if (!number(t[1], 0, 255, "track number", n)) return false;
        if (m.tracks[n].defined) return fail("track " + t[1].text + " is written twice");
        tr = &m.tracks[n];
        tr->defined = true;
        if (t.size() > 2 && !echo_line(t, *tr)) return false;
        last_row = -1;
        block = in_track;
        continue;
      }
      if (k == "positions") {
        if (t.size() != 1) return fail("positions takes nothing on its line");
        if (positions_seen) return fail("positions is given twice");
        positions_seen = true;
        block = in_positions;
        continue;
      }
      return fail("unknown word '" + k + "'");
    }
    return check();
  }

  // Whole-score checks, made once everything is read.
  bool check() {
    if (m.channels == 0) return fail("the score never says how many channels", 1);
    if (m.pos.empty()) return fail("the song has no positions", line);
    if (m.restart >= int(m.pos.size()))
      return fail("restart " + std::to_string(m.restart) + " is past the last position",
                  m.restart_line);
    for (int s : m.subsongs)
      if (s >= int(m.pos.size()))
        return fail("subsong start " + std::to_string(s) + " is past the last position",
                    m.subsong_line);
    for (const position &p : m.pos) {
      if (p.count != m.channels)
        return fail("a position names " + std::to_string(p.count) + " tracks for " +
                        std::to_string(m.channels) + " channels",
                    p.line);
      for (int c = 0; c < p.count; c++)
        if (p.trk[c] != 0 && !m.tracks[p.trk[c]].defined)
          return fail("track " + std::to_string(p.trk[c]) + " is not written", p.line);
    }
    for (int n = 0; n < 256; n++)
      if (!resolve_echo(n, 0)) return false;
    if (!m.groove.empty() && !add_groove()) return false;
    for (const track &t : m.tracks)
      for (int r = 0; r < max_rows; r++) {
        if (!t.line[r]) continue;
        if (r >= m.rows)
          return fail("row " + std::to_string(r) + " is past the track length " +
                          std::to_string(m.rows),
                      t.line[r]);
        if (t.rows[r].ins > m.ins.size())
          return fail("instrument " + std::to_string(t.rows[r].ins) + " is not defined",
                      t.line[r]);
      }
    return true;
  }

  // Fills an echo track from its source (itself resolved first). Written rows
  // stay; rows pushed past the end are dropped. The commands that steer the
  // whole song (0, B, D and F) stay with the original, since delayed they
  // would move the song's own timing, and so does the pan (7): an echo has
  // its own place on its own channel.
  bool resolve_echo(int n, int depth) {
    track &t = m.tracks[n];
    if (t.echo_of < 0) return true;
    if (depth > 255)
      return fail("track " + std::to_string(n) + " is an echo of itself", t.echo_line);
    track &src = m.tracks[t.echo_of];
    if (!src.defined && t.echo_of != 0)
      return fail("track " + std::to_string(t.echo_of) + " is not written", t.echo_line);
    if (!resolve_echo(t.echo_of, depth + 1)) return false;
    if (t.echo_ins > int(m.ins.size()))
      return fail("instrument " + std::to_string(t.echo_ins) + " is not defined",
                  t.echo_line);
    if (t.echo_delay >= m.rows)
      return fail("an echo " + std::to_string(t.echo_delay) +
                      " rows late leaves nothing of a track of " + std::to_string(m.rows) +
                      " rows",
                  t.echo_line);
    for (int r = 0; r + t.echo_delay < m.rows; r++) {
      int to = r + t.echo_delay;
      if (t.written[to]) continue;
      step e = src.rows[r];
      if (e.ins && t.echo_ins) e.ins = uint8_t(t.echo_ins);
      auto song_command = [](uint8_t c) {
        return c == 0 || c == 7 || c == 0xB || c == 0xD || c == 0xF;
      };
      if (t.echo_notes_only || song_command(e.c1)) e.c1 = e.p1 = 0;
      if (t.echo_notes_only || song_command(e.c2)) e.c2 = e.p2 = 0;
      t.rows[to] = e;
      t.line[to] = e.empty() ? 0 : t.echo_line;
    }
    t.echo_of = -1;  // resolved
    return true;
  }

  // Writes the groove's tempo commands into every row of every track the
  // groove's channel plays, in the first free command slot. A row that sets
  // its own tempo keeps it.
  bool add_groove() {
    if (m.groove_channel >= m.channels)
      return fail("the groove's channel " + std::to_string(m.groove_channel) +
                      " is not one of the " + std::to_string(m.channels) + " channels",
                  m.groove_line);
    std::set<int> carriers;
    for (const position &p : m.pos) carriers.insert(p.trk[m.groove_channel]);
    for (int n : carriers) {
      track &t = m.tracks[n];
      t.defined = true;
      for (int r = 0; r < m.rows; r++) {
        step &s = t.rows[r];
        if (s.c1 == 0xF || s.c2 == 0xF) continue;
        uint8_t tempo = uint8_t(m.groove[size_t(r) % m.groove.size()]);
        if (!s.c1 && !s.p1) {
          s.c1 = 0xF, s.p1 = tempo;
        } else if (!s.c2 && !s.p2) {
          s.c2 = 0xF, s.p2 = tempo;
        } else {
          return fail("row " + std::to_string(r) + " of track " + std::to_string(n) +
                          " has no free command for the groove",
                      t.line[r]);
        }
        if (!t.line[r]) t.line[r] = m.groove_line;
      }
    }
    return true;
  }
};

// ---- settings that carry over ------------------------------------------------

// A channel's pan (command 7) and its own volume (command C A0..E0) stay with
// the channel until a command changes them, so a track that never sets them
// plays with whatever the track before it on that channel left behind. That
// is easy to miss when the tracks were written apart: these notes say where
// a track plays with such a setting from another track.
struct carried {
  int value = 0, track = -1, line = 0;
  std::string command;
};

std::string cmd_text(uint8_t c, uint8_t p) {
  char buf[8];
  snprintf(buf, sizeof buf, "%X%02X", c, p);
  return buf;
}

std::vector<std::string> carry_warnings(const module &m, const std::string &file) {
  static const int preset_left[5] = {128, 96, 64, 32, 0};
  static const int preset_right[5] = {128, 160, 193, 225, 255};
  enum { pan, volume, kinds };
  static const char *const what[kinds] = {"pan", "channel volume"};
  std::vector<std::string> out;
  carried state[max_channels][kinds];
  int initial[max_channels][kinds];
  for (int c = 0; c < m.channels; c++) {
    int side = c % 4 == 0 || c % 4 == 3 ? preset_left[m.stereo] : preset_right[m.stereo];
    initial[c][pan] = state[c][pan].value = side;
    initial[c][volume] = state[c][volume].value = 64;
  }
  std::set<std::string> said;
  // The song in list order, then again from the restart position, as the
  // listener hears it the second time round.
  std::vector<int> order;
  for (int p = 0; p < int(m.pos.size()); p++) order.push_back(p);
  for (int p = m.restart; p < int(m.pos.size()); p++) order.push_back(p);
  for (int p : order) {
    const position &pos = m.pos[size_t(p)];
    for (int r = 0; r < m.rows; r++)
      for (int c = 0; c < m.channels; c++) {
        int n = pos.trk[c];
        const track &t = m.tracks[n];
        const step &s = t.rows[r];
        for (int k = 0; k < 2; k++) {
          uint8_t cmd = k ? s.c2 : s.c1, par = k ? s.p2 : s.p1;
          if (cmd == 7) {
            state[c][pan] = {par < 128 ? par + 128 : par - 128, n, t.line[r], cmd_text(cmd, par)};
          } else if (cmd == 0xC && par >= 160 && par <= 224) {
            state[c][volume] = {par - 160, n, t.line[r], cmd_text(cmd, par)};
          } else if (cmd == 0xC && par >= 80 && par <= 144) {
            for (int o = 0; o < m.channels; o++) state[o][volume] = {par - 80, -1, 0, ""};
          }
        }
        if (!s.ins) continue;
        for (int k = 0; k < kinds; k++) {
          const carried &st = state[c][k];
          if (st.track < 0 || st.track == n || st.value == initial[c][k]) continue;
          std::string key = std::to_string(c) + " " + std::to_string(n) + " " + what[k];
          if (!said.insert(key).second) continue;
          out.push_back(file + ":" + std::to_string(pos.line) + ": warning: position " +
                        std::to_string(p) + ", channel " + std::to_string(c) + ": track " +
                        std::to_string(n) + " plays with the " + what[k] + " that track " +
                        std::to_string(st.track) + " set (line " + std::to_string(st.line) +
                        ": " + st.command + "); give track " + std::to_string(n) +
                        " its own");
        }
      }
  }
  return out;
}

// The pitch a note sounds at: the replayer steps one sample of the wave's
// cycle (4 << wave samples) every period ticks of the 3 546 895 Hz clock.
double note_hz(int note, int wave) {
  return 3546895.0 / (qbl_period_tab[note] * double(4 << wave));
}

// Lowest pitch worth writing: below it a note is felt more than heard, and
// most speakers do not play it at all.
const double lowest_hz = 35;

// Warnings about row notes the listener does not hear as written: a
// transpose that pushes a row's note past B-5 or under C-1, where the
// replayer holds it at the end of its table; and a note that sounds under
// 35 Hz, felt more than heard. A row's note sounds through its instrument's
// performance list, each entry with a relative note (+N) playing the row
// note, the transpose and N together at the pitch the instrument's wave
// gives; fixed notes (a kick's fall) and the list's own offsets are the
// instrument's design and are not looked at for the top. Each track row is
// named once per transpose and instrument.
std::vector<std::string> range_warnings(const module &m, const std::string &file) {
  std::vector<std::string> out;
  std::set<std::string> said;
  int ins[max_channels] = {};  // the instrument each channel last took
  for (int p = 0; p < int(m.pos.size()); p++) {
    const position &pos = m.pos[size_t(p)];
    for (int r = 0; r < m.rows; r++)
      for (int c = 0; c < m.channels; c++) {
        const track &t = m.tracks[pos.trk[c]];
        const step &s = t.rows[r];
        if (s.ins) ins[c] = s.ins;
        if (!s.note) continue;
        const int tr = pos.tr[c], n = s.note + tr;
        std::string problem;
        if (n > 60 || n < 1) {
          problem = note_name(s.note) + " transposed by " + (tr > 0 ? "+" : "") + std::to_string(tr) +
                    (n > 60 ? " goes past the top note B-5 and plays as B-5"
                            : " goes under the bottom note C-1 and plays at the top of the range");
        } else if (ins[c] >= 1 && ins[c] <= int(m.ins.size())) {
          const instr &in = m.ins[size_t(ins[c] - 1)];
          for (const pentry &e : in.plist) {
            int sounding = n + e.note - 1;
            if (!e.note || e.fixed || sounding < 1 || sounding > 60) continue;
            double hz = note_hz(sounding, in.wave);
            if (hz >= lowest_hz) continue;
            char buf[96];
            snprintf(buf, sizeof buf, " sounds at %.1f Hz with wave %d, under %.0f Hz", hz, in.wave, lowest_hz);
            problem = note_name(s.note) + (sounding != s.note ? " (" + note_name(sounding) + ")" : "") + buf;
            break;
          }
        }
        std::string key = std::to_string(pos.trk[c]) + " " + std::to_string(r) + " " + std::to_string(tr) +
                          " " + std::to_string(ins[c]);
        if (problem.empty() || !said.insert(key).second) continue;
        out.push_back(file + ":" + std::to_string(t.line[r]) + ": warning: position " + std::to_string(p) +
                      ", channel " + std::to_string(c) + ": track " + std::to_string(pos.trk[c]) + " row " +
                      std::to_string(r) + ": " + problem);
      }
  }
  return out;
}

void put16(std::vector<uint8_t> &b, int v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}

bool layout(const module &m, std::vector<uint8_t> &b, std::string &err,
            const std::string &file) {
  int track_max = 0;
  for (int t = 0; t < 256; t++)
    if (m.tracks[t].defined) track_max = t;
  bool track0_empty = true;
  for (int r = 0; r < m.rows; r++)
    if (!m.tracks[0].rows[r].empty()) track0_empty = false;
  int npos = int(m.pos.size());

  uint8_t h[qbl_header_size] = {};
  memcpy(h, qbl_magic, 3);
  qbl_set(h, qbl_hdr_skip_track0, track0_empty);
  qbl_set(h, qbl_hdr_speed, unsigned(m.mult - 1));
  qbl_set(h, qbl_hdr_positions_hi, unsigned(npos >> 8));
  qbl_set(h, qbl_hdr_positions_lo, unsigned(npos));
  qbl_set(h, qbl_hdr_channels, unsigned(m.channels - 4));
  qbl_set(h, qbl_hdr_restart_hi, unsigned(m.restart >> 8));
  qbl_set(h, qbl_hdr_restart_lo, unsigned(m.restart));
  qbl_set(h, qbl_hdr_track_length, unsigned(m.rows));
  qbl_set(h, qbl_hdr_track_max, unsigned(track_max));
  qbl_set(h, qbl_hdr_instruments, unsigned(m.ins.size()));
  qbl_set(h, qbl_hdr_subsongs, unsigned(m.subsongs.size()));
  qbl_set(h, qbl_hdr_mix_gain, unsigned(m.gain));
  qbl_set(h, qbl_hdr_stereo_mode, unsigned(m.stereo));
  b.assign(h, h + qbl_header_size);
  for (int s : m.subsongs) put16(b, s);
  for (const position &p : m.pos)
    for (int c = 0; c < m.channels; c++) {
      b.push_back(p.trk[c]);
      b.push_back(uint8_t(p.tr[c]));
    }
  for (int t = track0_empty ? 1 : 0; t <= track_max; t++)
    for (int r = 0; r < m.rows; r++) {
      const step &s = m.tracks[t].rows[r];
      if (s.empty()) {
        b.push_back(qbl_empty_step);
        continue;
      }
      uint8_t st[qbl_step_size] = {};
      qbl_set(st, qbl_step_note, s.note);
      qbl_set(st, qbl_step_instrument, s.ins);
      qbl_set(st, qbl_step_command1, s.c1);
      qbl_set(st, qbl_step_param1, s.p1);
      qbl_set(st, qbl_step_command2, s.c2);
      qbl_set(st, qbl_step_param2, s.p2);
      b.insert(b.end(), st, st + qbl_step_size);
    }
  for (const instr &in : m.ins) {
    uint8_t q[qbl_instrument_size] = {};
    qbl_set(q, qbl_ins_init_volume, unsigned(in.volume));
    qbl_set(q, qbl_ins_wave_length, unsigned(in.wave));
    qbl_set(q, qbl_ins_attack_frames, unsigned(in.attack_f));
    qbl_set(q, qbl_ins_attack_volume, unsigned(in.attack_v));
    qbl_set(q, qbl_ins_decay_frames, unsigned(in.decay_f));
    qbl_set(q, qbl_ins_decay_volume, unsigned(in.decay_v));
    qbl_set(q, qbl_ins_sustain_frames, unsigned(in.sustain));
    qbl_set(q, qbl_ins_release_frames, unsigned(in.release_f));
    qbl_set(q, qbl_ins_release_volume, unsigned(in.release_v));
    qbl_set(q, qbl_ins_filter_lower, unsigned(in.flower));
    qbl_set(q, qbl_ins_filter_upper, unsigned(in.fupper));
    qbl_set_filter_speed(q, unsigned(in.fspeed));
    qbl_set(q, qbl_ins_vibrato_delay, unsigned(in.vdelay));
    qbl_set(q, qbl_ins_vibrato_speed, unsigned(in.vspeed));
    qbl_set(q, qbl_ins_vibrato_depth, unsigned(in.vdepth));
    qbl_set(q, qbl_ins_hardcut_release, unsigned(in.hcrelease));
    qbl_set(q, qbl_ins_hardcut_frames, unsigned(in.hcframes));
    qbl_set(q, qbl_ins_square_lower, unsigned(in.sqlower));
    qbl_set(q, qbl_ins_square_upper, unsigned(in.squpper));
    qbl_set(q, qbl_ins_square_speed, unsigned(in.sqspeed));
    qbl_set(q, qbl_ins_plist_speed, unsigned(in.pspeed));
    qbl_set(q, qbl_ins_plist_length, unsigned(in.plist.size()));
    b.insert(b.end(), q, q + qbl_instrument_size);
    for (const pentry &e : in.plist) {
      uint8_t x[qbl_entry_size] = {};
      qbl_set(x, qbl_entry_command0, e.c0);
      qbl_set(x, qbl_entry_command1, e.c1);
      qbl_set(x, qbl_entry_waveform, e.wave);
      qbl_set(x, qbl_entry_fixed, e.fixed);
      qbl_set(x, qbl_entry_note, e.note);
      qbl_set(x, qbl_entry_param0, e.p0);
      qbl_set(x, qbl_entry_param1, e.p1);
      b.insert(b.end(), x, x + qbl_entry_size);
    }
  }
  if (b.size() > 0xFFFF) {
    err = file + ":1: the module is too large (" + std::to_string(b.size()) +
          " bytes before the names, at most 65535)";
    b.clear();
    return false;
  }
  qbl_set(b.data(), qbl_hdr_names_hi, unsigned(b.size() >> 8));
  qbl_set(b.data(), qbl_hdr_names_lo, unsigned(b.size()));
  b.insert(b.end(), m.title.begin(), m.title.end());
  b.push_back(0);
  for (const instr &in : m.ins) {
    b.insert(b.end(), in.name.begin(), in.name.end());
    b.push_back(0);
  }
  return true;
}

// ---- the dump -------------------------------------------------------------

struct image_reader {
  const uint8_t *p;
  size_t len, at;
  bool take(size_t n) { return at + n <= len ? (at += n, true) : false; }
  // Reads a NUL-terminated name, bounded by the image and by 127 bytes.
  std::string name(size_t &from) const {
    std::string s;
    while (from < len && p[from]) {
      if (s.size() < 127) s += char(p[from]);
      from++;
    }
    from++;
    return s;
  }
};

void appendf(std::string &out, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string &out, const char *fmt, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  out += buf;
}

}  // namespace

bool score_compile(const std::string &text, const std::string &file,
                   std::vector<uint8_t> &image, std::string &err,
                   std::vector<std::string> *warnings) {
  image.clear();
  if (warnings) warnings->clear();
  // The module record is large (256 tracks of 64 rows); keep it off the stack.
  std::unique_ptr<reader> rd(new reader);
  rd->file = file;
  if (!rd->read(text)) {
    err = rd->err;
    return false;
  }
  if (!layout(rd->m, image, err, file)) return false;
  if (warnings) {
    *warnings = carry_warnings(rd->m, file);
    std::vector<std::string> range = range_warnings(rd->m, file);
    warnings->insert(warnings->end(), range.begin(), range.end());
  }
  return true;
}

bool score_dump(const uint8_t *image, size_t length, std::string &out,
                std::string &err) {
  out.clear();
  if (length < size_t(qbl_header_size) || memcmp(image, qbl_magic, 4) != 0) {
    err = "not a QBL module (magic \"QBL\", version 0)";
    return false;
  }
  const uint8_t *h = image;
  int npos = int(qbl_get(h, qbl_hdr_positions_hi) << 8 | qbl_get(h, qbl_hdr_positions_lo));
  int channels = int(qbl_get(h, qbl_hdr_channels)) + 4;
  int restart = int(qbl_get(h, qbl_hdr_restart_hi) << 8 | qbl_get(h, qbl_hdr_restart_lo));
  int rows = int(qbl_get(h, qbl_hdr_track_length));
  int track_max = int(qbl_get(h, qbl_hdr_track_max));
  int nins = int(qbl_get(h, qbl_hdr_instruments)), nsub = int(qbl_get(h, qbl_hdr_subsongs));
  bool track0_empty = qbl_get(h, qbl_hdr_skip_track0);
  image_reader rd{image, length, size_t(qbl_header_size)};

  size_t nameat = size_t(qbl_get(h, qbl_hdr_names_hi)) << 8 | qbl_get(h, qbl_hdr_names_lo);
  std::string title = rd.name(nameat);
  appendf(out, "; dumped by qblscore\n");
  out += "title      " + quote(title) + "\n";
  appendf(out, "multiplier %d\nrows       %d\nchannels   %d\nstereo     %d\n"
               "gain       %d\nrestart    %d\n",
          int(qbl_get(h, qbl_hdr_speed)) + 1, rows, channels,
          int(qbl_get(h, qbl_hdr_stereo_mode)), int(qbl_get(h, qbl_hdr_mix_gain)), restart);
  if (nsub) {
    out += "subsongs  ";
    for (int i = 0; i < nsub; i++) {
      size_t a = rd.at;
      if (!rd.take(2)) {
        err = "the image ends inside the subsong list";
        return false;
      }
      appendf(out, " %d", image[a] << 8 | image[a + 1]);
    }
    out += "\n";
  }
  // Positions come before the tracks in the image but read best after them.
  std::string positions = "\npositions\n;   ";
  for (int c = 0; c < channels; c++) appendf(positions, " ch%-5d", c);
  positions += "\n";
  for (int i = 0; i < npos; i++) {
    size_t a = rd.at;
    if (!rd.take(2 * size_t(channels))) {
      err = "the image ends inside the position list";
      return false;
    }
    appendf(positions, "  %03d", i);
    for (int c = 0; c < channels; c++) {
      int t = image[a + 2 * c], x = int8_t(image[a + 2 * c + 1]);
      char cell[16];
      if (x)
        snprintf(cell, sizeof cell, "%d%+d", t, x);
      else
        snprintf(cell, sizeof cell, "%d", t);
      appendf(positions, " %-7s", cell);
    }
    while (positions.back() == ' ') positions.pop_back();
    positions += "\n";
  }
  std::string tracks;
  for (int t = track0_empty ? 1 : 0; t <= track_max; t++) {
    appendf(tracks, "\ntrack %d\n;  row note ins cmd cmd\n", t);
    for (int r = 0; r < rows; r++) {
      size_t a = rd.at;
      if (!rd.take(1) || (image[a] != qbl_empty_step && !rd.take(qbl_step_size - 1))) {
        err = "the image ends inside track " + std::to_string(t);
        return false;
      }
      step s;
      const uint8_t *st = image + a;
      if (*st != qbl_empty_step)
        s = {uint8_t(qbl_get(st, qbl_step_note)), uint8_t(qbl_get(st, qbl_step_instrument)),
             uint8_t(qbl_get(st, qbl_step_command1)), uint8_t(qbl_get(st, qbl_step_param1)),
             uint8_t(qbl_get(st, qbl_step_command2)), uint8_t(qbl_get(st, qbl_step_param2))};
      char ins[8] = "..";
      if (s.ins) snprintf(ins, sizeof ins, "%02d", s.ins);
      appendf(tracks, "    %02d %-4s %-3s %s %s\n", r, note_name(s.note).c_str(), ins,
              command_text(s.c1, s.p1).c_str(), command_text(s.c2, s.p2).c_str());
    }
  }
  for (int i = 1; i <= nins; i++) {
    size_t a = rd.at;
    if (!rd.take(qbl_instrument_size)) {
      err = "the image ends inside instrument " + std::to_string(i);
      return false;
    }
    const uint8_t *q = image + a;
    auto f = [q](qbl_bits b) { return int(qbl_get(q, b)); };
    std::string name = nameat < length ? rd.name(nameat) : std::string();
    out += "\ninstrument " + std::to_string(i) + " " + quote(name) + "\n";
    appendf(out, "  volume  %d\n  wave    %d\n", f(qbl_ins_init_volume), f(qbl_ins_wave_length));
    appendf(out, "  attack  %d %d\n  decay   %d %d\n  sustain %d\n  release %d %d\n",
            f(qbl_ins_attack_frames), f(qbl_ins_attack_volume), f(qbl_ins_decay_frames),
            f(qbl_ins_decay_volume), f(qbl_ins_sustain_frames), f(qbl_ins_release_frames),
            f(qbl_ins_release_volume));
    appendf(out, "  filter  %d %d %d\n", f(qbl_ins_filter_lower), f(qbl_ins_filter_upper),
            int(qbl_get_filter_speed(q)));
    appendf(out, "  square  %d %d %d\n", f(qbl_ins_square_lower), f(qbl_ins_square_upper),
            f(qbl_ins_square_speed));
    appendf(out, "  vibrato %d %d %d\n", f(qbl_ins_vibrato_delay), f(qbl_ins_vibrato_speed),
            f(qbl_ins_vibrato_depth));
    appendf(out, "  hardcut %d%s\n", f(qbl_ins_hardcut_frames),
            f(qbl_ins_hardcut_release) ? " release" : "");
    appendf(out, "  plist   %d\n", f(qbl_ins_plist_speed));
    int n = f(qbl_ins_plist_length);
    if (n) out += ";  #  note wave cmd cmd\n";
    for (int e = 0; e < n; e++) {
      size_t b = rd.at;
      if (!rd.take(qbl_entry_size)) {
        err = "the image ends inside instrument " + std::to_string(i) + "'s plist";
        return false;
      }
      const uint8_t *x = image + b;
      auto g = [x](qbl_bits bits) { return int(qbl_get(x, bits)); };
      appendf(out, "    %02d %-4s %-4s %s %s\n", e,
              pnote_text(g(qbl_entry_note), g(qbl_entry_fixed)).c_str(),
              wave_text(g(qbl_entry_waveform)).c_str(),
              command_text(g(qbl_entry_command0), g(qbl_entry_param0)).c_str(),
              command_text(g(qbl_entry_command1), g(qbl_entry_param1)).c_str());
    }
  }
  out += tracks;
  out += positions;
  return true;
}

bool score_read_file(const std::string &path, std::string &out) {
  return read_input_file(path, out);
}

bool score_compile_set(const std::string &dir, std::vector<score_tune> &tunes,
                       std::string &err) {
  tunes.assign(tune_count, score_tune());
  DIR *d = opendir(dir.c_str());
  if (!d) {
    err = dir + ": cannot open the folder";
    return false;
  }
  std::vector<std::string> names;
  while (dirent *e = readdir(d)) names.push_back(e->d_name);
  closedir(d);
  for (const std::string &n : names) {
    if (n.size() < 7 || n[0] < '0' || n[0] >= '0' + tune_count || n[1] != '-' ||
        n.compare(n.size() - 4, 4, ".qbs") != 0)
      continue;
    score_tune &t = tunes[n[0] - '0'];
    std::string path = dir + "/" + n;
    if (!t.file.empty()) {
      err = path + ": a second score for tune " + n.substr(0, 1) + " (" + t.file + ")";
      return false;
    }
    t.file = path;
  }
  for (int i = 0; i < tune_count; i++) {
    score_tune &t = tunes[i];
    if (t.file.empty()) {
      err = dir + ": no score for tune " + std::to_string(i) + " (" +
            std::to_string(i) + "-name.qbs)";
      return false;
    }
    std::string text;
    if (!score_read_file(t.file, text)) {
      err = t.file + ": cannot read the file";
      return false;
    }
    if (!score_compile(text, t.file, t.image, err, &t.warnings)) return false;
  }
  return true;
}

std::string score_images_source(const std::vector<score_tune> &tunes) {
  std::string s =
      "// generated by qblscore from assets/tunes/*.qbs; do not edit\n"
      "#include \"assets/tunes.h\"\n";
  for (size_t i = 0; i < tunes.size(); i++) {
    const std::vector<uint8_t> &img = tunes[i].image;
    const std::string &f = tunes[i].file;
    std::string base = f.substr(f.rfind('/') == std::string::npos ? 0 : f.rfind('/') + 1);
    appendf(s, "\n// %s, %zu bytes\nstatic const unsigned char image%zu[] = {", base.c_str(),
            img.size(), i);
    size_t n = img.size() + (i + 1 < tunes.size() ? 1 : 0);  // the trailing zero of all but the last
    for (size_t k = 0; k < n; k++) {
      if (k % 16 == 0) s += "\n ";
      appendf(s, " %u,", k < img.size() ? img[k] : 0u);
    }
    s += "\n};\n";
  }
  s += "\nconst unsigned char *const tune_image[tune_count] = {";
  for (size_t i = 0; i < tunes.size(); i++) appendf(s, "%simage%zu", i ? ", " : "", i);
  s += "};\nconst int tune_length[tune_count] = {";
  for (size_t i = 0; i < tunes.size(); i++)
    appendf(s, "%s%zu", i ? ", " : "", tunes[i].image.size());
  s += "};\n";
  return s;
}
