/*
 * Gathers pointers to the compiled-in asset tables into one struct, built once on first call;
 * callers share it and own nothing.
 */
#include "tools/lib/text_assets.h"

#include "assets/boxes.h"
#include "assets/fonts.h"
#include "assets/letters.h"
#include "assets/texts.h"

const text_assets &text_asset_tables() {
  static const text_assets t = {fontbig,  fontsmall, introfont, llorder,   (int)sizeof llorder,
                                sboxtop,  sboxbot,   sboxclos,  sboxclosp, sboxupp,
                                sboxdownp, othertexts, idle_captions};
  return t;
}
