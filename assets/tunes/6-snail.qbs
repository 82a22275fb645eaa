; tune 6: the wind-up snail, a music box waltz in f major.
; three beats of four rows in a bar, four bars in a track, tempo 5.
; position 0 winds the box up (the ratchet speeds up the tempo), the
; last position lets it run down (the tempo slows and the pitch sags),
; and the song goes round to the winding again.
; ch0 the comb (ring-modulated tines), ch1 tinkling chords,
; ch2 toy bass, ch3 ticks, wood block and ratchet.
title      "the wind-up snail"
multiplier 1
rows       48
channels   4
stereo     3
gain       79
restart    0

instrument 1 "comb"
  volume  56
  wave    1
  attack  1 64
  decay   8 36
  sustain 4
  release 50 0
  vibrato 0 9 0
  plist   2
   00 +0   tri  794 ...
   01 ---  ...  ... ...
   02 ---  ...  78D ...
   03 ---  ...  700 ...

instrument 2 "tinkle major"
  volume  32
  wave    2
  attack  1 64
  decay   10 24
  sustain 2
  release 12 0
  square  6 26 1
  plist   1
   00 +0   sqr  30C 401
   01 +4   ...  ... ...
   02 +7   ...  ... ...
   03 +12  ...  501 ...

instrument 3 "tinkle minor"
  volume  32
  wave    2
  attack  1 64
  decay   10 24
  sustain 2
  release 12 0
  square  6 26 1
  plist   1
   00 +0   sqr  30C 401
   01 +3   ...  ... ...
   02 +7   ...  ... ...
   03 +12  ...  501 ...

instrument 4 "tinkle seventh"
  volume  32
  wave    2
  attack  1 64
  decay   10 24
  sustain 2
  release 12 0
  square  6 26 1
  plist   1
   00 +0   sqr  30C 401
   01 +4   ...  ... ...
   02 +7   ...  ... ...
   03 +10  ...  501 ...

instrument 5 "toy bass"
  volume  48
  wave    3
  attack  1 64
  decay   14 30
  sustain 4
  release 12 0
  hardcut 1 release
  plist   1
   00 +0   tri  ... ...

instrument 6 "tick"
  volume  16
  wave    0
  attack  1 64
  decay   2 0
  plist   1
   00 A-5  noi  03A ...

instrument 7 "wood block"
  volume  40
  wave    0
  attack  1 64
  decay   5 0
  plist   1
   00 E-4  tri  218 940
   01 ---  ...  218 ...

instrument 8 "ratchet"
  volume  30
  wave    1
  attack  1 64
  decay   3 0
  plist   1
   00 G-5  noi  02C ...
   01 C-4  sqr  306 ...
   02 G-5  noi  036 ...

track 1   ; tines, the tune
   00 F-3  01  7D8 ...
   04 A-3 01
   08 C-4 01
   12 F-4 01
   20 E-4 01
   22 D-4 01
   24 C-4 01
   28 A#3 01
   32 G-3 01
   36 E-3 01

track 2   ; tines, its answer
   00 E-3  01  7D8 ...
   04 G-3 01
   08 A#3 01
   12 E-4 01
   20 D-4 01
   22 C-4 01
   24 A-3 01
   28 C-4 01
   32 A-3 01
   36 F-3 01

track 3   ; tines, second strain
   00 F-3  01  7D8 ...
   04 A-3 01
   08 C-4 01
   12 F-4 01
   20 D#4 01
   22 C-4 01
   24 D-4 01
   28 A#3 01
   32 F-3 01
   36 C#4 01
   44 A#3 01

track 4   ; tines, second strain ending, with a run up
   00 C-4  01  7D8 ...
   04 A-3 01
   08 F-3 01
   12 A#3 01
   16 G-3 01
   20 E-3 01
   24 F-3 01
   36 C-4 01
   38 D-4 01
   40 E-4 01
   42 F-4 01
   44 G-4 01
   46 A-4 01

track 5   ; tines, middle in c
   00 G-4  01  7D8 ...
   02 E-4 01
   04 C-4 01
   06 E-4 01
   08 G-4 01
   12 A-4 01
   14 G-4 01
   16 F-4 01
   18 E-4 01
   20 D-4 01
   24 F-4 01
   26 D-4 01
   28 B-3 01
   30 D-4 01
   32 F-4 01
   36 E-4 01

track 6   ; tines, middle, back towards f
   00 F-4  01  7D8 ...
   02 D-4 01
   04 A-3 01
   06 D-4 01
   08 F-4 01
   12 G-4 01
   14 F-4 01
   16 E-4 01
   18 D-4 01
   20 B-3 01
   24 C-4 01
   28 E-4 01
   32 G-4 01
   36 A#4 01

track 7   ; tines, the tune with grace notes
   00 F-3  01  7D8 ...
   02 F-4 01
   04 A-3 01
   08 C-4 01
   12 F-4 01
   20 G-4 01
   21 F-4 01
   22 E-4 01
   23 D-4 01
   24 C-4 01
   28 A#3 01
   32 G-3 01
   36 E-3 01
   38 G-3 01
   40 C-4 01

track 8   ; tines, its answer, ending on the top f
   00 E-3  01  7D8 ...
   04 G-3 01
   08 A#3 01
   12 E-4 01
   20 D-4 01
   22 C-4 01
   24 A-3 01
   28 C-4 01
   32 A-3 01
   36 F-3 01
   40 A-3 01
   42 C-4 01
   44 F-4 01

track 9   ; tines, middle, up to the top c
   00 G-4  01  7D8 ...
   02 E-4 01
   04 C-4 01
   06 E-4 01
   08 G-4 01
   12 A-4 01
   14 G-4 01
   16 F-4 01
   18 E-4 01
   20 D-4 01
   24 F-4 01
   26 D-4 01
   28 B-3 01
   30 D-4 01
   32 G-4 01
   36 C-5 01

track 10   ; tines, middle, gliding down
   00 F-4  01  7D8 ...
   02 D-4 01
   04 A-3 01
   06 D-4 01
   08 F-4 01
   12 G-4 01
   14 F-4 01
   16 E-4 01
   18 D-4 01
   20 B-3 01
   24 C-4 01
   26 E-4 01
   28 G-4 01
   30 C-5 01
   32 A#4 01
   36 E-4 .. 340

track 11   ; tines, running down
   00 F-3  01  E42 7C0
   04 A-3 01 E43
   08 C-4 01 E44
   12 F-4 01 E45
   18 E-4 .. 203
   24 C-4 01 E46
   32 --- .. 204
   36 F-3 01 E47 203

track 12   ; chords on beats two and three, the tune
   04 F-3 02 740
   08 F-3 02
   16 F-3 02
   20 F-3 02
   28 C-3 04
   32 C-3 04
   40 C-3 04
   44 C-3 04

track 13   ; chords on beats two and three, its answer
   00 ---  ..  740 ...
   04 C-3 04
   08 C-3 04
   16 C-3 04
   20 C-3 04
   28 F-3 02
   32 F-3 02
   40 F-3 02
   44 F-3 02

track 14   ; chords on beats two and three, second strain
   00 ---  ..  740 ...
   04 F-3 02
   08 F-3 02
   16 F-3 04
   20 F-3 04
   28 A#2 02
   32 A#2 02
   40 A#2 03
   44 A#2 03

track 15   ; chords on beats two and three, second strain ending, with a run up
   00 ---  ..  740 ...
   04 F-3 02
   08 F-3 02
   16 C-3 04
   20 C-3 04
   28 F-3 02
   32 F-3 02
   40 C-3 04
   44 C-3 04

track 16   ; chords on beats two and three, running down
   00 ---  ..  740 ...
   04 F-3 02
   08 F-3 02
   16 C-3 04
   20 C-3 04
   28 C-3 04
   32 C-3 04
   40 F-3 02
   44 F-3 02
   46 F-3 02

track 17   ; chords in quavers, the tune
   00 ---  ..  740 ...
   04 F-3 02
   06 F-3 02
   08 F-3 02
   10 F-3 02
   16 F-3 02
   18 F-3 02
   20 F-3 02
   22 F-3 02
   28 C-3 04
   30 C-3 04
   32 C-3 04
   34 C-3 04
   40 C-3 04
   42 C-3 04
   44 C-3 04
   46 C-3 04

track 18   ; chords in quavers, its answer
   00 ---  ..  740 ...
   04 C-3 04
   06 C-3 04
   08 C-3 04
   10 C-3 04
   16 C-3 04
   18 C-3 04
   20 C-3 04
   22 C-3 04
   28 F-3 02
   30 F-3 02
   32 F-3 02
   34 F-3 02
   40 F-3 02
   42 F-3 02
   44 F-3 02
   46 F-3 02

track 19   ; chords in quavers, middle in c
   00 ---  ..  740 ...
   04 C-3 02
   06 C-3 02
   08 C-3 02
   10 C-3 02
   16 C-3 02
   18 C-3 02
   20 C-3 02
   22 C-3 02
   28 G-2 04
   30 G-2 04
   32 G-2 04
   34 G-2 04
   40 C-3 02
   42 C-3 02
   44 C-3 02
   46 C-3 02

track 20   ; chords in quavers, middle, back towards f
   00 ---  ..  740 ...
   04 D-3 03
   06 D-3 03
   08 D-3 03
   10 D-3 03
   16 G-2 04
   18 G-2 04
   20 G-2 04
   22 G-2 04
   28 C-3 02
   30 C-3 02
   32 C-3 02
   34 C-3 02
   40 C-3 04
   42 C-3 04
   44 C-3 04
   46 C-3 04

track 21   ; bass on the one, the tune
   00 F-2  05  700 ...
   12 F-2 05
   24 C-2 05
   36 C-2 05

track 22   ; bass on the one, its answer
   00 C-2  05  700 ...
   12 C-2 05
   24 F-2 05
   36 F-2 05

track 23   ; bass on the one, second strain
   00 F-2  05  700 ...
   12 F-2 05
   24 A#1 05
   36 A#1 05

track 24   ; bass on the one, second strain ending, with a run up
   00 F-2  05  700 ...
   12 C-2 05
   24 F-2 05
   36 C-2 05

track 25   ; bass on the one, running down
   00 F-2  05  700 ...
   12 C-2 05
   24 C-2 05
   36 F-2 05

track 26   ; bass on one and three, the tune
   00 F-2  05  700 ...
   08 C-3 05
   12 F-2 05
   20 C-3 05
   24 C-2 05
   32 G-2 05
   36 C-2 05
   44 G-2 05

track 27   ; bass on one and three, its answer
   00 C-2  05  700 ...
   08 G-2 05
   12 C-2 05
   20 G-2 05
   24 F-2 05
   32 C-3 05
   36 F-2 05
   44 C-3 05

track 28   ; bass on one and three, middle in c
   00 C-2  05  700 ...
   08 G-2 05
   12 C-2 05
   20 G-2 05
   24 G-1 05
   32 D-2 05
   36 C-2 05
   44 G-2 05

track 29   ; bass on one and three, middle, back towards f
   00 D-2  05  700 ...
   08 A-2 05
   12 G-1 05
   20 D-2 05
   24 C-2 05
   32 G-2 05
   36 C-2 05
   44 G-2 05

track 30   ; ticks on every beat
   00 C-3 06
   04 C-3 06
   06 C-3 06
   08 C-3 06
   12 C-3 06
   16 C-3 06
   18 C-3 06
   20 C-3 06
   24 C-3 06
   28 C-3 06
   30 C-3 06
   32 C-3 06
   36 C-3 06
   40 C-3 06
   42 C-3 06
   44 C-3 06

track 31   ; ticks and the wood block
   00 C-3 07
   04 C-3 06
   06 G-3 07
   08 C-3 06
   10 C-3 06
   12 C-3 06
   16 C-3 06
   18 C-3 06
   20 C-3 06
   24 C-3 07
   28 C-3 06
   30 G-3 07
   32 C-3 06
   34 C-3 06
   36 C-3 07
   40 G-3 07
   44 C-3 07
   46 C-3 07

track 32   ; the wood block leads back
   00 C-3 07
   04 C-3 06
   06 G-3 07
   08 C-3 06
   10 C-3 06
   12 C-3 07
   16 C-3 06
   18 G-3 07
   20 C-3 06
   22 C-3 06
   24 C-3 07
   28 C-3 06
   30 G-3 07
   32 C-3 06
   34 C-3 06
   36 C-3 07
   38 C-3 07
   40 G-3 07
   42 G-3 07
   44 C-3 07
   46 C-3 07

track 33   ; the ratchet winds the box up
   00 C-3 08 F0B
   02 C-3 08
   04 C-3 08
   06 C-3 08
   08 C-3 08 F0A
   10 C-3 08
   12 C-3 08
   14 C-3 08
   16 C-3 08 F09
   18 C-3 08
   20 C-3 08
   22 C-3 08
   24 C-3 08 F08
   26 C-3 08
   28 C-3 08
   30 C-3 08
   32 C-3 08 F07
   34 C-3 08
   36 C-3 08
   38 C-3 08
   40 C-3 08 F06
   42 C-3 08
   44 C-3 08 F05
   46 C-3 08

track 34   ; chords peeking in while the box winds up
   00 F-2  02  740 ...
   04 F-2 02
   08 F-2 02
   12 A#2 02
   16 A#2 02
   20 A#2 02
   24 C-3 04
   28 C-3 04
   32 C-3 04
   36 F-3 02
   40 F-3 02
   44 F-3 02

track 35   ; one low note under the winding
   00 F-1 05 700
   12 A#1 05
   24 C-2 05
   36 C-2 05

track 36   ; the spring runs out
   00 C-3 06
   04 C-3 06
   08 C-3 06
   12 C-3 06
   18 C-3 06
   20 --- .. F08
   26 C-3 06
   28 --- .. F0A
   36 --- .. F0C
   42 --- .. F0F

positions
;    comb   chords bass   ticks
  00 0      34     35     33     ; winding up
  01 1      12     21     30     ; the tune
  02 2      13     22     30     ; the tune, its answer
  03 3      14     23     31     ; second strain, to b flat minor
  04 4      15     24     31     ; second strain, home and a run up
  05 5      19     28     31     ; middle in c, chords in quavers
  06 6      20     29     32     ; middle, back towards f
  07 7      17     26     31     ; the tune with grace notes
  08 8      18     27     31     ; its answer
  09 9      19     28     31     ; middle, up to the top c
  10 10     20     29     32     ; middle, a glide down
  11 3      14     23     30     ; second strain
  12 11     16     25     36     ; running down, then winding up again
