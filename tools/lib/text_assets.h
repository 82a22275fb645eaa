// The compiled-in text assets in one place, for tools that show or check
// them and for the tests. Reaching them through this library (linked after
// the test helpers) also keeps a test from picking up a helper's weak
// stand-in for an asset instead of the real table.
#pragma once

#include <cstdint>

struct text_assets {
  const uint8_t *fontbig, *fontsmall;  // font strips
  const uint8_t *introfont;            // 110 letter images of 20 x 20
  const int8_t *llorder;               // title slots
  int llorder_len;                     // slots in llorder
  const uint8_t *sboxtop, *sboxbot, *sboxclos, *sboxclosp, *sboxupp, *sboxdownp;
  const char *const *othertexts;       // 8 box texts
  const char *const *idle_captions;         // 6 idle lines and a null
};

const text_assets &text_asset_tables();
