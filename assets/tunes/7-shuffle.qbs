; tune 7: ladybird shuffle, a funk in e dorian.
; sixteenths shuffled: every even row lasts 7 frames, every odd row 5
; (the groove line below puts the tempos on the hat tracks), about 125 bpm.
; four bars of sixteen rows per track.
; ch0 wah lead, ch1 clav, ch2 slap bass (thumb and pop), ch3 kick and
; snare, ch4 hats and the shuffle, ch5 and ch6 horns on the guide tones.
title      "ladybird shuffle"
multiplier 1
rows       64
channels   7
stereo     2
gain       62
restart    1
groove     7 5 channel 4   ; even rows 7 frames, odd rows 5: the shuffle, on the hat tracks

instrument 1 "wah"
  volume  60
  wave    2
  attack  1 64
  decay   10 48
  sustain 40
  release 20 0
  filter  10 40 4
  vibrato 12 6 2
  plist   1
   00 +0   saw  00C 410

instrument 2 "clav minor seventh"
  volume  34
  wave    2
  attack  1 64
  decay   6 22
  sustain 1
  release 6 0
  plist   1
   00 +0   sqr  308 ...
   01 +3   ...  ... ...
   02 +7   ...  ... ...
   03 +10  ...  501 ...

instrument 3 "clav seventh"
  volume  34
  wave    2
  attack  1 64
  decay   6 22
  sustain 1
  release 6 0
  plist   1
   00 +0   sqr  308 ...
   01 +4   ...  ... ...
   02 +7   ...  ... ...
   03 +10  ...  501 ...

instrument 4 "clav major seventh"
  volume  34
  wave    2
  attack  1 64
  decay   6 22
  sustain 1
  release 6 0
  plist   1
   00 +0   sqr  308 ...
   01 +4   ...  ... ...
   02 +7   ...  ... ...
   03 +11  ...  501 ...

instrument 5 "thumb"
  volume  60
  wave    4
  attack  1 64
  decay   8 40
  sustain 6
  release 8 0
  filter  14 38 1
  hardcut 1 release
  plist   1
   00 +0   saw  014 410

instrument 6 "pop"
  volume  50
  wave    4
  attack  1 64
  decay   6 24
  sustain 0
  release 6 0
  plist   1
   00 +0   sqr  314 ...
   01 +0   saw  030 ...

instrument 7 "kick"
  volume  64
  wave    4
  attack  1 64
  decay   7 0
  plist   1
   00 D-4  sqr  320 ...
   01 A-3  tri  238 ...
   02 ---  ...  238 ...
   03 ---  ...  238 ...
   04 ---  ...  238 ...
   05 ---  ...  238 ...
   06 ---  ...  238 ...

instrument 8 "snare"
  volume  48
  wave    3
  attack  1 64
  decay   9 0
  plist   1
   00 C-4  sqr  310 ...
   01 D-5  noi  020 ...
   02 A-4  ...  ... ...
   03 F-4  ...  012 ...

instrument 9 "hat"
  volume  20
  wave    0
  attack  1 64
  decay   2 0
  plist   1
   00 B-5  noi  03D 900

instrument 10 "open hat"
  volume  18
  wave    0
  attack  1 64
  decay   4 40
  sustain 2
  release 8 0
  plist   1
   00 A-5  noi  03A 900

instrument 11 "horn"
  volume  36
  wave    3
  attack  2 64
  decay   8 44
  sustain 10
  release 10 0
  filter  8 34 1
  vibrato 10 5 2
  hardcut 2 release
  plist   1
   00 +0   saw  00A 410

track 1   ; lead, the tune
   00 --- .. 7F0 C00
   02 E-4 01
   04 G-4 01
   05 --- .. C00
   06 E-4 01
   08 D-4 01
   10 --- .. C00
   12 B-3 01
   15 --- .. C00
   16 C#4 01
   18 --- .. C00
   19 D-4 01
   20 E-4 01
   24 --- .. C00
   26 G-4 01
   28 E-4 01
   30 --- .. C00
   32 --- .. C00
   34 E-4 01
   36 G-4 01
   37 --- .. C00
   38 A-4 01
   40 B-4 .. 310
   44 A-4 01
   46 G-4 01
   48 E-4 01
   51 D-4 01
   54 C#4 01
   56 D-4 01
   62 --- .. C00

track 2   ; lead, the answer
   00 --- .. 7F0 C00
   02 B-4 01
   04 A-4 01
   05 --- .. C00
   06 G-4 01
   08 E-4 01
   10 --- .. C00
   12 G-4 01
   14 A-4 01
   16 B-4 .. 320
   20 A-4 01
   22 G-4 01
   24 E-4 01
   28 --- .. C00
   32 --- .. C00
   34 E-4 01
   35 G-4 01
   36 A-4 01
   38 B-4 01
   40 D-5 01
   44 B-4 01
   46 A-4 01
   48 G-4 01
   50 E-4 01
   52 D-4 01
   54 E-4 01 E44

track 3   ; lead, the middle
   00 G-4  01  7F0 ...
   06 E-4 01
   08 B-4 01
   16 C-5 01
   20 B-4 01
   24 G-4 01
   32 F#4 01
   38 D#4 01
   40 B-3 01
   48 A-4 01
   52 F#4 01
   56 D#4 01
   60 B-3 01

track 4   ; lead, the middle climbing back
   00 C-5  01  7F0 ...
   06 A-4 01
   08 E-4 01
   16 G-4 01
   20 A-4 01
   24 C-5 .. 308
   32 B-4 01
   38 A-4 01
   40 F#4 01
   48 D#4 01
   52 F#4 01
   56 A-4 01
   60 B-4 01 E43

track 5   ; lead, the tune an octave up with bends
   00 --- .. 7F0 C00
   02 D-5 01
   03 E-5 .. 360
   04 D-5 01
   05 --- .. C00
   06 B-4 01
   08 A-4 01
   10 --- .. C00
   12 B-4 01
   15 --- .. C00
   16 C#5 01
   18 --- .. C00
   19 D-5 01
   20 E-5 01
   24 --- .. C00
   26 E-5 01
   27 D-5 .. 330
   28 B-4 01
   30 --- .. C00
   32 --- .. C00
   34 E-4 01
   36 G-4 01
   37 --- .. C00
   38 A-4 01
   40 B-4 .. 310
   44 A-4 01
   46 G-4 01
   48 E-4 01
   51 D-4 01
   54 C#4 01
   56 D-4 01
   62 --- .. C00

track 6   ; clav on the off-beats
   03 E-3 02
   06 E-3 02
   10 E-3 02
   14 E-3 02
   18 A-2 03
   22 A-2 03
   25 A-2 03
   28 A-2 03
   35 E-3 02
   38 E-3 02
   42 E-3 02
   46 E-3 02
   49 A-2 03
   52 A-2 03
   55 A-2 03
   59 A-2 03
   62 A-2 03

track 7   ; clav, pushed elsewhere
   02 E-3 02
   05 E-3 02
   08 E-3 02
   11 E-3 02
   14 E-3 02
   19 A-2 03
   23 A-2 03
   26 A-2 03
   29 A-2 03
   32 E-3 02
   35 E-3 02
   38 E-3 02
   42 E-3 02
   45 E-3 02
   50 A-2 03
   53 A-2 03
   57 A-2 03
   59 A-2 03
   63 A-2 03

track 8   ; clav, middle
   02 C-3 04
   05 C-3 04
   08 C-3 04
   11 C-3 04
   14 C-3 04
   19 C-3 04
   23 C-3 04
   26 C-3 04
   29 C-3 04
   32 B-2 03
   35 B-2 03
   38 B-2 03
   42 B-2 03
   45 B-2 03
   50 B-2 03
   53 B-2 03
   57 B-2 03
   59 B-2 03
   63 B-2 03

track 9   ; clav, middle climbing back
   03 A-2 02
   06 A-2 02
   10 A-2 02
   14 A-2 02
   18 A-2 02
   22 A-2 02
   25 A-2 02
   28 A-2 02
   35 B-2 03
   38 B-2 03
   42 B-2 03
   46 B-2 03
   49 B-2 03
   52 B-2 03
   55 B-2 03
   59 B-2 03
   62 B-2 03

track 10   ; slap bass, groove
   00 E-2 05 700
   03 E-3 06
   04 E-2 05 C12
   06 E-2 05
   07 E-3 06
   10 D-3 05
   11 E-3 06
   14 B-2 05
   16 A-2 05
   19 A-3 06
   20 A-2 05 C12
   22 A-2 05
   23 A-3 06
   26 G-2 05
   27 A-2 06
   30 E-2 05
   32 E-2 05
   35 E-3 06
   36 E-2 05 C12
   38 E-2 05
   39 E-3 06
   42 D-3 05
   43 E-3 06
   46 B-2 05
   48 A-2 05
   50 A-2 05 C12
   51 A-3 06
   54 C-3 05
   55 D-2 05
   57 A-2 06
   58 A-2 05
   60 G-2 05
   61 A-2 06
   63 E-2 05 C12

track 11   ; slap bass, busier
   00 E-2 05 700
   03 E-3 06
   04 E-2 05 C12
   06 E-2 05
   07 E-3 06
   10 D-3 05
   11 E-3 06
   14 B-2 05
   16 A-2 05
   18 A-2 05 C12
   19 A-3 06
   22 C-3 05
   23 D-2 05
   25 A-2 06
   26 A-2 05
   28 G-2 05
   29 A-2 06
   31 E-2 05 C12
   32 E-2 05
   35 E-3 06
   37 E-3 06
   38 E-2 05 C12
   40 E-2 05
   43 E-3 06
   44 D-3 05
   46 E-3 06
   47 D-3 06
   48 A-2 05
   50 A-2 05 C12
   51 A-3 06
   54 C-3 05
   55 D-2 05
   57 A-2 06
   58 A-2 05
   60 G-2 05
   61 A-2 06
   63 E-2 05 C12

track 12   ; slap bass, middle
   00 C-3 05 700
   03 C-4 06
   05 C-4 06
   06 C-3 05 C12
   08 C-3 05
   11 C-4 06
   12 A#2 05
   14 C-3 06
   15 A#2 06
   16 C-3 05
   19 C-4 06
   20 C-3 05 C12
   22 C-3 05
   23 C-4 06
   26 A#2 05
   27 C-3 06
   30 G-2 05
   32 B-2 05
   35 B-3 06
   37 B-3 06
   38 B-2 05 C12
   40 B-2 05
   43 B-3 06
   44 A-2 05
   46 B-2 06
   47 A-2 06
   48 B-2 05
   50 B-2 05 C12
   51 B-3 06
   54 D-2 05
   55 E-2 05
   57 B-2 06
   58 B-2 05
   60 A-2 05
   61 B-2 06
   63 F#2 05 C12

track 13   ; slap bass, middle climbing back
   00 A-2 05 700
   03 A-3 06
   05 A-3 06
   06 A-2 05 C12
   08 A-2 05
   11 A-3 06
   12 G-2 05
   14 A-2 06
   15 G-2 06
   16 A-2 05
   19 A-3 06
   20 A-2 05 C12
   22 A-2 05
   23 A-3 06
   26 G-2 05
   27 A-2 06
   30 E-2 05
   32 B-2 05
   35 B-3 06
   37 B-3 06
   38 B-2 05 C12
   40 B-2 05
   43 B-3 06
   44 A-2 05
   46 B-2 06
   47 A-2 06
   48 B-2 05
   50 B-2 05 C12
   51 B-3 06
   54 D-2 05
   55 E-2 05
   57 B-2 06
   58 B-2 05
   60 A-2 05
   61 B-2 06
   63 F#2 05 C12

track 14   ; slap bass on its own
   00 E-2 05 700
   01 E-2 05 C12
   02 E-3 06
   04 E-2 05
   05 E-3 06
   06 D-3 05
   07 E-3 06
   08 B-2 05
   09 E-2 05 C12
   10 E-3 06
   11 G-2 05
   12 A-2 05
   13 E-3 06
   14 G-3 06
   15 E-3 06
   16 A-2 05
   18 A-2 05 C12
   19 A-3 06
   22 C-3 05
   23 D-2 05
   25 A-2 06
   26 A-2 05
   28 G-2 05
   29 A-2 06
   31 E-2 05 C12
   32 E-2 05
   33 E-2 05 C12
   34 E-3 06
   36 E-2 05
   37 E-3 06
   38 D-3 05
   39 E-3 06
   40 B-2 05
   41 E-2 05 C12
   42 E-3 06
   43 G-2 05
   44 A-2 05
   45 E-3 06
   46 G-3 06
   47 E-3 06
   48 A-2 05
   51 A-3 06
   53 A-3 06
   54 A-2 05 C12
   56 A-2 05
   59 A-3 06
   60 G-2 05
   62 A-2 06
   63 G-2 06

track 15   ; kick and snare
   00 C-3  07  700 ...
   04 C-3 08
   06 C-3 08 C14
   07 C-3 07
   10 C-3 07
   12 C-3 08
   15 C-3 08 C14
   16 C-3 07
   18 C-3 08 C14
   20 C-3 08
   23 C-3 07
   26 C-3 07
   28 C-3 08
   30 C-3 08 C14
   32 C-3 07
   36 C-3 08
   38 C-3 08 C14
   39 C-3 07
   42 C-3 07
   44 C-3 08
   47 C-3 08 C14
   48 C-3 07
   50 C-3 08 C14
   52 C-3 08
   55 C-3 07
   58 C-3 07
   60 C-3 08
   62 C-3 08 C14

track 16   ; kick and snare with a fill
   00 C-3  07  700 ...
   04 C-3 08
   06 C-3 08 C14
   07 C-3 07
   10 C-3 07
   12 C-3 08
   15 C-3 08 C14
   16 C-3 07
   18 C-3 08 C14
   20 C-3 08
   23 C-3 07
   26 C-3 07
   28 C-3 08
   30 C-3 08 C14
   32 C-3 07
   36 C-3 08
   38 C-3 08 C14
   39 C-3 07
   42 C-3 07
   44 C-3 08
   47 C-3 08 C14
   48 C-3 07
   50 C-3 08
   52 C-3 08 C14
   54 C-3 08
   55 C-3 08
   56 C-3 07
   58 C-3 08
   59 C-3 08 C14
   60 C-3 08
   62 C-3 08
   63 C-3 08

track 17   ; kick and snare, middle
   00 C-3  07  700 ...
   03 C-3 07
   04 C-3 08
   07 C-3 08 C14
   09 C-3 07
   10 C-3 07
   12 C-3 08
   15 C-3 08 C14
   16 C-3 07
   18 C-3 08 C14
   20 C-3 08
   23 C-3 07
   26 C-3 07
   28 C-3 08
   30 C-3 08 C14
   32 C-3 07
   35 C-3 07
   36 C-3 08
   39 C-3 08 C14
   41 C-3 07
   42 C-3 07
   44 C-3 08
   47 C-3 08 C14
   48 C-3 07
   50 C-3 08 C14
   52 C-3 08
   55 C-3 07
   58 C-3 07
   60 C-3 08
   62 C-3 08 C14

track 18   ; only the kick under the bass
   00 C-3  07  700 ...
   08 C-3 07
   16 C-3 07
   24 C-3 07
   27 C-3 07
   32 C-3 07
   40 C-3 07
   48 C-3 07
   52 C-3 08
   56 C-3 08
   58 C-3 08
   60 C-3 08
   61 C-3 08
   62 C-3 08
   63 C-3 08

track 19   ; kick and snare, counting in
   00 C-3  07  700 ...
   04 C-3 08
   06 C-3 08 C14
   07 C-3 07
   10 C-3 07
   12 C-3 08
   15 C-3 08 C14
   16 C-3 07
   18 C-3 08 C14
   20 C-3 08
   23 C-3 07
   26 C-3 07
   28 C-3 08
   30 C-3 08 C14
   32 C-3 07
   36 C-3 08
   38 C-3 08 C14
   39 C-3 07
   42 C-3 07
   44 C-3 08
   47 C-3 08 C14
   48 C-3 07
   52 C-3 08
   56 C-3 08
   58 C-3 08
   60 C-3 08
   61 C-3 08 C14
   62 C-3 08
   63 C-3 08

track 20   ; hats and the shuffle
   00 C-3 09
   01 C-3 09
   02 C-3 09
   03 C-3 10
   04 C-3 09
   05 C-3 09
   06 C-3 09
   07 C-3 09
   08 C-3 09
   09 C-3 09
   10 C-3 09
   11 C-3 10
   12 C-3 09
   13 C-3 09
   14 C-3 09
   15 C-3 09
   16 C-3 09
   17 C-3 09
   18 C-3 09
   19 C-3 10
   20 C-3 09
   21 C-3 09
   22 C-3 09
   23 C-3 09
   24 C-3 09
   25 C-3 09
   26 C-3 09
   27 C-3 10
   28 C-3 09
   29 C-3 09
   30 C-3 09
   31 C-3 09
   32 C-3 09
   33 C-3 09
   34 C-3 09
   35 C-3 10
   36 C-3 09
   37 C-3 09
   38 C-3 09
   39 C-3 09
   40 C-3 09
   41 C-3 09
   42 C-3 09
   43 C-3 10
   44 C-3 09
   45 C-3 09
   46 C-3 09
   47 C-3 09
   48 C-3 09
   49 C-3 09
   51 C-3 09
   52 C-3 09
   53 C-3 09
   54 C-3 10
   55 C-3 09
   56 C-3 09
   57 C-3 09
   59 C-3 09
   60 C-3 09
   61 C-3 09
   62 C-3 10
   63 C-3 09

track 21   ; hats, open on the off-beats
   00 C-3 09
   01 C-3 09
   03 C-3 09
   04 C-3 09
   05 C-3 09
   06 C-3 10
   07 C-3 09
   08 C-3 09
   09 C-3 09
   11 C-3 09
   12 C-3 09
   13 C-3 09
   14 C-3 10
   15 C-3 09
   16 C-3 09
   17 C-3 09
   19 C-3 09
   20 C-3 09
   21 C-3 09
   22 C-3 10
   23 C-3 09
   24 C-3 09
   25 C-3 09
   27 C-3 09
   28 C-3 09
   29 C-3 09
   30 C-3 10
   31 C-3 09
   32 C-3 09
   33 C-3 09
   35 C-3 09
   36 C-3 09
   37 C-3 09
   38 C-3 10
   39 C-3 09
   40 C-3 09
   41 C-3 09
   43 C-3 09
   44 C-3 09
   45 C-3 09
   46 C-3 10
   47 C-3 09
   48 C-3 09
   49 C-3 09
   50 C-3 09
   51 C-3 10
   52 C-3 09
   53 C-3 09
   54 C-3 09
   55 C-3 09
   56 C-3 09
   57 C-3 09
   58 C-3 09
   59 C-3 10
   60 C-3 09
   61 C-3 09
   62 C-3 09
   63 C-3 09

track 22   ; quarter hats and the shuffle
   00 C-3 09
   02 C-3 09
   04 C-3 09
   06 C-3 09
   08 C-3 09
   10 C-3 09
   12 C-3 09
   14 C-3 09
   16 C-3 09
   18 C-3 09
   20 C-3 09
   22 C-3 09
   24 C-3 09
   26 C-3 09
   28 C-3 09
   30 C-3 09
   31 C-3 10
   32 C-3 09
   34 C-3 09
   36 C-3 09
   38 C-3 09
   40 C-3 09
   42 C-3 09
   44 C-3 09
   46 C-3 09
   48 C-3 09
   49 C-3 09
   50 C-3 09
   51 C-3 09
   52 C-3 09
   53 C-3 09
   54 C-3 09
   55 C-3 09
   56 C-3 09
   57 C-3 09
   58 C-3 09
   59 C-3 09
   60 C-3 10
   61 C-3 10
   62 C-3 10
   63 C-3 10

track 23   ; low horn on the guide tones
   06 G-3 11
   10 G-3 11 A02
   30 G-3 11
   38 G-3 11
   42 G-3 11 A02
   51 G-3 11
   54 G-3 11
   56 G-3 11 A01

track 24   ; high horn on the guide tones
   00 --- .. 7C0
   06 D-4 11
   10 D-4 11 A02
   30 C#4 11
   38 D-4 11
   42 D-4 11 A02
   51 C#4 11
   54 C#4 11
   56 C#4 11 A01

track 25   ; low horn, middle
   00 E-3 11 A01
   22 E-3 11
   30 E-3 11
   32 D#3 11 A01
   54 D#3 11
   58 D#3 11
   60 D#3 11 A02

track 26   ; high horn, middle
   00 B-3  11  A01 7C0
   22 B-3 11
   30 B-3 11
   32 A-3 11 A01
   54 A-3 11
   58 A-3 11
   60 A-3 11 A02

track 27   ; low horn, middle climbing back
   00 C-3 11 A01
   22 C-3 11
   30 C-3 11
   32 D#3 11 A01
   54 D#3 11
   58 D#3 11
   60 D#3 11 A02

track 28   ; high horn, middle climbing back
   00 G-3  11  A01 7C0
   22 G-3 11
   30 G-3 11
   32 A-3 11 A01
   54 A-3 11
   58 A-3 11
   60 A-3 11 A02

positions
;    lead   clav   bass   drums  hats   horn   horn
  00 0      0      10     19     20     0      0      ; bass and drums count in
  01 0      6      10     15     20     0      0      ; the clav joins
  02 1      6      10     15     20     0      0      ; the tune
  03 2      7      11     16     20     23     0      ; the answer
  04 3      8      12     17     21     25     26     ; middle
  05 4      9      13     16     21     27     28     ; middle climbing back
  06 0      0      14     18     22     0      0      ; the bass on its own
  07 5      7      11     15     20     23     24     ; the tune up high, horns
  08 2      6      10     16     21     23     24     ; the answer, and round again
