; tune 5: the last petal, a small sad song in a minor.
; tempo 8 (about 94 bpm), four bars of sixteen rows per track.
; ch0 lead, ch1 its echo three rows behind, ch2 glass chords,
; ch3 bass, ch4 drums, ch5 pad and bells.
title      "the last petal"
multiplier 1
rows       64
channels   6
stereo     3
gain       49
restart    1

instrument 1 "sigh"
  volume  50
  wave    2
  attack  3 64
  decay   20 46
  sustain 70
  release 40 0
  square  14 46 3
  vibrato 18 5 3
  plist   1
   00 +0   sqr  320 401

instrument 2 "sigh echo"
  volume  24
  wave    2
  attack  3 64
  decay   20 46
  sustain 70
  release 40 0
  square  14 46 3
  vibrato 18 5 3
  plist   1
   00 +0   sqr  318 401

instrument 3 "glass minor"
  volume  30
  wave    3
  attack  1 64
  decay   24 36
  sustain 40
  release 60 0
  plist   2
   00 +0   sqr  310 ...
   01 +3   ...  ... ...
   02 +7   ...  ... ...
   03 +12  ...  501 ...

instrument 4 "glass major"
  volume  30
  wave    3
  attack  1 64
  decay   24 36
  sustain 40
  release 60 0
  plist   2
   00 +0   sqr  310 ...
   01 +4   ...  ... ...
   02 +7   ...  ... ...
   03 +12  ...  501 ...

instrument 5 "cello"
  volume  56
  wave    4
  attack  2 64
  decay   12 44
  sustain 30
  release 30 0
  filter  8 26 6
  hardcut 1 release
  plist   1
   00 +0   saw  00C 410

instrument 6 "kick"
  volume  64
  wave    4
  attack  1 64
  decay   9 0
  plist   1
   00 C-4  sqr  320 ...
   01 G-3  tri  230 ...
   02 ---  ...  230 ...
   03 ---  ...  230 ...
   04 ---  ...  230 ...
   05 ---  ...  230 ...
   06 ---  ...  230 ...
   07 ---  ...  230 ...

instrument 7 "snare"
  volume  44
  wave    3
  attack  1 64
  decay   10 0
  plist   1
   00 A-3  tri  ... ...
   01 C-5  noi  01C ...
   02 A-4  ...  ... ...
   03 F-4  ...  010 ...

instrument 8 "hat"
  volume  22
  wave    0
  attack  1 64
  decay   3 0
  plist   1
   00 B-5  noi  03C ...

instrument 9 "mist"
  volume  34
  wave    3
  attack  40 48
  decay   20 40
  sustain 120
  release 50 0
  filter  6 24 10
  vibrato 30 3 2
  plist   1
   00 +0   saw  008 410

instrument 10 "dewbell"
  volume  40
  wave    2
  attack  1 64
  decay   50 0
  plist   1
   00 +0   tri  792 ...

track 1   ; lead, first half of the tune
   00 E-4  01  7E0 ...
   06 A-3 01
   08 C-4 01
   12 E-4 01
   16 F-4 01
   22 E-4 01
   24 D-4 01
   28 C-4 01
   32 E-4 01
   38 D-4 01
   40 C-4 01
   44 G-3 01
   48 B-3 01
   54 --- .. 202
   56 G#3 01
   60 --- .. C00

track 2   ; lead, second half, glides up to the high a
   00 E-4  01  7E0 ...
   06 A-3 01
   08 C-4 01
   12 E-4 01
   16 A-4 .. 306
   22 G-4 01
   24 F-4 01
   28 E-4 01
   32 D-4 01
   38 C-4 01
   40 B-3 01
   44 G#3 01
   48 A-3 01
   56 --- .. 202
   60 --- .. C00

track 3   ; lead, the brighter middle
   00 C-4  01  7E0 ...
   06 A-3 01
   08 F-3 01
   16 D-4 01
   22 B-3 01
   24 G-3 01
   32 E-4 01
   36 D-4 01
   40 B-3 01
   44 G-3 01
   48 A-3 01 A10
   60 --- .. C00

track 4   ; lead, the middle turns back to e
   00 C-4  01  7E0 ...
   06 A-3 01
   08 F-3 01
   12 A-3 01
   16 B-3 01
   22 D-4 01
   24 G-3 01
   32 G#3 01
   38 A-3 01
   40 B-3 01
   44 D-4 01
   48 E-4 .. 304
   56 --- .. A01
   60 --- .. C00

track 5   ; lead, first half with grace notes
   00 E-4  01  7E0 ...
   06 A-3 01
   07 B-3 01
   08 C-4 01
   12 E-4 01
   16 F-4 01
   22 E-4 01
   24 D-4 01
   26 E-4 01
   28 C-4 01
   32 E-4 01
   38 D-4 01
   40 C-4 01
   42 D-4 01
   44 G-3 01
   48 B-3 01
   56 G#3 .. 308
   60 --- .. C00

track 6   ; lead, second half, fading at the end
   00 E-4  01  7E0 ...
   06 A-3 01
   08 C-4 01
   12 E-4 01
   16 A-4 .. 306
   22 G-4 01
   24 F-4 01
   28 E-4 01
   32 D-4 01
   38 C-4 01
   40 B-3 01
   44 G#3 01
   48 A-3 01
   56 --- .. A01

track 7   ; lead, a last sigh in the interlude
   00 E-4  01  7E0 ...
   08 C-4 01
   16 --- .. C00
   32 --- .. C00
   48 --- .. C00

track 8 echo 1 3 ins 2   ; echo of track 1

track 9 echo 2 3 ins 2   ; echo of track 2

track 10 echo 3 3 ins 2   ; echo of track 3

track 11 echo 4 3 ins 2   ; echo of track 4

track 12 echo 5 3 ins 2   ; echo of track 5

track 13 echo 6 3 ins 2   ; echo of track 6

track 14   ; echo of track 7
   03 E-4 02
   11 C-4 02
   19 --- .. C00
   35 --- .. C00
   51 --- .. C00

track 15   ; chords of the first half
   00 A-3 03
   08 A-3 03
   16 F-3 04
   24 F-3 04
   32 C-3 04
   40 C-3 04
   48 E-3 04
   56 E-3 04

track 16   ; chords of the second half
   00 A-3 03
   08 A-3 03
   16 F-3 04
   24 F-3 04
   32 D-3 03
   40 E-3 04
   48 A-3 03
   56 A-3 03

track 17   ; chords of the middle
   00 F-3 04
   08 F-3 04
   16 G-3 04
   24 G-3 04
   32 E-3 03
   40 E-3 03
   48 A-3 03
   56 A-3 03

track 18   ; chords of the middle, ending on e
   00 F-3 04
   08 F-3 04
   16 G-3 04
   24 G-3 04
   32 E-3 04
   40 E-3 04
   48 E-3 04
   56 E-3 04

track 19   ; chords of the first half, restless
   00 A-3 03
   06 A-3 03
   08 A-3 03
   12 A-3 03
   16 F-3 04
   22 F-3 04
   24 F-3 04
   28 F-3 04
   32 C-3 04
   38 C-3 04
   40 C-3 04
   44 C-3 04
   48 E-3 04
   54 E-3 04
   56 E-3 04
   60 E-3 04

track 20   ; chords of the second half, restless
   00 A-3 03
   06 A-3 03
   08 A-3 03
   12 A-3 03
   16 F-3 04
   22 F-3 04
   24 F-3 04
   28 F-3 04
   32 D-3 03
   38 D-3 03
   40 E-3 04
   46 E-3 04
   48 A-3 04
   54 A-3 04
   56 A-3 04
   60 A-3 04

track 21   ; bass, long notes
   00 A-2  05  700 ...
   16 F-2 05
   32 C-3 05
   48 E-2 05

track 22   ; bass, first half
   00 A-2  05  700 ...
   06 A-2 05
   08 E-3 05
   12 A-3 05
   16 F-2 05
   22 F-2 05
   24 C-3 05
   28 F-3 05
   32 C-3 05
   38 C-3 05
   40 G-2 05
   44 C-3 05
   48 E-2 05
   54 E-2 05
   56 B-2 05
   60 E-3 05

track 23   ; bass, second half
   00 A-2  05  700 ...
   06 A-2 05
   08 E-3 05
   12 A-3 05
   16 F-2 05
   22 F-2 05
   24 C-3 05
   28 F-3 05
   32 D-2 05
   36 A-2 05
   40 E-2 05
   44 B-2 05
   48 A-2 05
   54 A-2 05
   56 E-3 05
   60 A-3 05

track 24   ; bass, middle
   00 F-2  05  700 ...
   06 F-2 05
   08 C-3 05
   12 F-3 05
   16 G-2 05
   22 G-2 05
   24 D-3 05
   28 G-3 05
   32 E-2 05
   38 E-2 05
   40 B-2 05
   44 E-3 05
   48 A-2 05
   54 A-2 05
   56 E-3 05
   60 A-3 05

track 25   ; bass, middle ending
   00 F-2  05  700 ...
   06 F-2 05
   08 C-3 05
   12 F-3 05
   16 G-2 05
   22 G-2 05
   24 D-3 05
   28 G-3 05
   32 E-2 05
   38 E-2 05
   40 B-2 05
   44 E-3 05
   48 E-2 05
   54 E-2 05
   56 B-2 05
   60 E-3 05

track 26   ; bass, long notes of the second half
   00 A-2  05  700 ...
   16 F-2 05
   32 D-2 05
   40 E-2 05
   48 A-2 05

track 27   ; drums, only the hat ticking
   00 ---  ..  700 ...
   02 C-3 08
   06 C-3 08
   10 C-3 08
   14 C-3 08
   18 C-3 08
   22 C-3 08
   26 C-3 08
   30 C-3 08
   34 C-3 08
   38 C-3 08
   42 C-3 08
   46 C-3 08
   48 C-3 06
   52 C-3 08
   56 C-3 07
   60 C-3 08
   62 C-3 08

track 28   ; drums, half time
   00 C-3  06  700 ...
   02 C-3 08
   04 C-3 08
   06 C-3 08
   08 C-3 07
   10 C-3 08
   12 C-3 06
   14 C-3 08
   16 C-3 06
   18 C-3 08
   20 C-3 08
   22 C-3 08
   24 C-3 07
   26 C-3 08
   28 C-3 06
   30 C-3 08
   32 C-3 06
   34 C-3 08
   36 C-3 08
   38 C-3 08
   40 C-3 07
   42 C-3 08
   44 C-3 06
   46 C-3 08
   48 C-3 06
   50 C-3 08
   52 C-3 08
   54 C-3 08
   56 C-3 07
   58 C-3 08
   60 C-3 06
   62 C-3 08

track 29   ; drums, fuller, with a fill
   00 C-3  06  700 ...
   02 C-3 08
   04 C-3 08
   06 C-3 08
   07 C-3 06
   08 C-3 07
   10 C-3 08
   12 C-3 06
   14 C-3 08
   15 C-3 08
   16 C-3 06
   18 C-3 08
   20 C-3 08
   22 C-3 08
   24 C-3 07
   26 C-3 08
   28 C-3 06
   30 C-3 08
   32 C-3 06
   34 C-3 08
   36 C-3 08
   38 C-3 08
   39 C-3 06
   40 C-3 07
   42 C-3 08
   44 C-3 06
   46 C-3 08
   47 C-3 08
   48 C-3 06
   50 C-3 08
   52 C-3 07
   54 C-3 08
   56 C-3 07
   58 C-3 07
   60 C-3 07
   61 C-3 07
   62 C-3 07
   63 C-3 07

track 30   ; drums, half time, stopping
   00 C-3  06  700 ...
   02 C-3 08
   04 C-3 08
   06 C-3 08
   08 C-3 07
   10 C-3 08
   12 C-3 06
   14 C-3 08
   16 C-3 06
   18 C-3 08
   20 C-3 08
   22 C-3 08
   24 C-3 07
   26 C-3 08
   28 C-3 06
   30 C-3 08
   32 C-3 06
   34 C-3 08
   36 C-3 08
   38 C-3 08
   40 C-3 07
   42 C-3 08
   44 C-3 06
   46 C-3 08
   48 C-3 06
   50 C-3 08
   52 C-3 08
   54 C-3 08
   56 C-3 07

track 31   ; pad on the thirds, first half, nearer the middle
   00 C-4 09 720
   16 A-3 09
   32 E-3 09
   48 G#3 09

track 32   ; pad on the thirds, second half
   00 C-4  09  720 ...
   16 A-3 09
   32 F-3 09
   40 G#3 09
   48 C-4 09

track 33   ; pad, middle
   00 A-3  09  720 ...
   16 B-3 09
   32 G-3 09
   48 C-4 09

track 34   ; pad, middle ending
   00 A-3  09  720 ...
   16 B-3 09
   32 G#3 09
   48 G#3 09

track 35   ; bells answering the lead
   00 --- .. 730
   08 A-4 10
   10 C-5 10
   12 E-5 10
   24 A-4 10
   26 C-5 10
   28 F-5 10
   40 G-4 10
   42 C-5 10
   44 E-5 10
   56 G#4 10
   58 B-4 10
   60 E-5 10

track 36   ; bells, second half
   00 ---  ..  730 ...
   08 A-4 10
   10 C-5 10
   12 E-5 10
   24 C-5 10
   26 F-5 10
   28 A-5 10
   40 F-4 10
   42 A-4 10
   44 B-4 10
   48 E-5 10
   52 C#5 10
   56 A-4 10

track 37   ; silence that sets the tempo
   00 ---  ..  F08 700

positions
;    lead   echo   glass  bass   drums  pad
  00 0      0      15     21     37     31     ; intro: chords, pad, long bass
  01 1      8      15     22     27     0      ; first half
  02 2      9      16     23     28     32     ; second half
  03 3      10     17     24     28     33     ; middle
  04 4      11     18     25     29     34     ; middle turns back
  05 5      12     19     22     28     35     ; first half again, bells answer
  06 6      13     20     23     30     36     ; second half, fading
  07 7      14     15     26     0      31     ; interlude, then round to the first half
