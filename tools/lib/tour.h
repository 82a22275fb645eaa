// The tour: a listener for the recorder that shows the whole disk. After
// the intro it plays every tune petal of the big flower in turn, each until
// its song wraps; during the first tune it opens a text of the small flower
// and closes it again, during the second it knocks a butterfly out of the
// air; then it finds the bonus cloud, lets the bonus tune play, and clicks
// the sun, so the show ends with the sunset.
//
// It watches the show after every tick and clicks an object only once it
// is on the screen; a click that did not take is tried again, and a step
// whose object stays away for two minutes of show is left out (one line in
// the recorder's log stream says so).
#pragma once

#include "tools/lib/recorder.h"

struct tour {
  double tune_seconds = 0;   // > 0: play each tune at most this long
  int step = 0;              // the script's step being done
  int waiting = 0;           // 1: the step's click took, now its wait
  int step_tick = 0;         // tick the step (or its wait) began
  int clicked_tick = 0;      // tick of this step's last click, 0: none yet
  int tune_tick = 0;         // tick the tune playing was chosen
};

// Starts the tour; tune_seconds as in the record.
void tour_start(tour &t, double tune_seconds);

// After each rec_step: schedules the listener's next click on r when it is
// due. Returns 0 once the tour has done its last step.
int tour_step(tour &t, recorder &r);
