// Hit-test identifiers: what the byte map `click` names under each pixel.
// Every shape writes one while it draws; the next tick reads the one under
// a press and the pointer actions carry it out. Below the drawing module so
// that the shapes that draw themselves with a fixed identifier can name it.
#pragma once

enum hit_id {
  hit_none = 0,          // nothing clickable: background, stars, planet, stalks, ...
  hit_petal0 = 1,        // 1..8: petal 0..7 of flower 0, plays tune id - 1
  hit_petal0_last = 8,
  hit_petal1 = 9,        // 9..16: petal 0..7 of flower 1, opens text id - 9
  hit_petal1_last = 16,
  hit_head0 = 17,        // head of flower 0: regrows its petals
  hit_head1 = 18,        // head of flower 1
  hit_sun = 19,          // the sun's rays and disc: starts the sunset
  hit_box_knob = 20,     // scroll knob; also the middle of the scroll bar column
  hit_box_close = 21,    // close button of the text box
  hit_box_body = 22,     // body of the text box: moves it
  hit_box_up = 23,       // top of the scroll bar column: scrolls up
  hit_box_down = 24,     // bottom of the scroll bar column: scrolls down
  hit_bfly = 100,        // 100, 101: small butterfly 0, 1
  hit_cloud = 200,       // 200..203: cloud in slot 0..3
  hit_bonus_cloud = 202, // the cloud slot that plays the bonus tune
};
