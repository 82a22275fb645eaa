; tune 8: the cloud brigade, a march in b flat with a trio in e flat.
; two beats of four rows in a bar, four bars in a track, tempo 6.
; position 0 is the drum call the band starts (and starts again) with.
; ch0 piccolo (left), ch1 tuba (centre), ch2 brass (off-beat chords, the
; trumpet in the trio; right), ch3 bass drum and cymbal (centre),
; ch4 glockenspiel and the toms (right), ch5 snare (right).
title      "the cloud brigade"
multiplier 1
rows       32
channels   6
stereo     2
gain       48
restart    0

instrument 1 "piccolo"
  volume  62
  wave    1
  attack  1 64
  decay   6 48
  sustain 10
  release 10 0
  vibrato 6 8 2
  hardcut 1 release
  plist   1
   00 +0   tri  ... ...

instrument 2 "piccolo trill"
  volume  40
  wave    1
  attack  1 64
  decay   20 40
  sustain 40
  release 20 0
  plist   2
   00 +0   tri  ... ...
   01 +2   ...  ... ...
   02 +0   ...  501 ...

instrument 3 "tuba"
  volume  60
  wave    4
  attack  2 64
  decay   10 40
  sustain 4
  release 8 0
  hardcut 2 release
  plist   1
   00 +0   sqr  318 ...
   01 +0   tri  ... ...

instrument 4 "pah"
  volume  28
  wave    2
  attack  1 64
  decay   6 30
  sustain 2
  release 6 0
  square  8 24 1
  hardcut 1 release
  plist   1
   00 +0   sqr  30C 401
   01 +4   ...  ... ...
   02 +7   ...  ... ...
   03 +0   ...  501 ...

instrument 5 "pah seventh"
  volume  28
  wave    2
  attack  1 64
  decay   6 30
  sustain 2
  release 6 0
  square  8 24 1
  hardcut 1 release
  plist   1
   00 +0   sqr  30C 401
   01 +4   ...  ... ...
   02 +7   ...  ... ...
   03 +10  ...  ... ...
   04 +0   ...  501 ...

instrument 6 "trumpet"
  volume  44
  wave    2
  attack  3 64
  decay   10 50
  sustain 50
  release 20 0
  filter  14 34 8
  vibrato 14 6 3
  plist   1
   00 +0   saw  012 410

instrument 7 "snare"
  volume  40
  wave    3
  attack  1 64
  decay   8 0
  plist   1
   00 C-4  sqr  310 ...
   01 E-5  noi  022 ...
   02 B-4  ...  ... ...
   03 G-4  ...  014 ...

instrument 8 "snare roll"
  volume  30
  wave    3
  attack  1 64
  decay   1 64
  sustain 250
  release 4 0
  plist   2
   00 D-5  noi  022 C90
   01 ---  ...  C64 500

instrument 9 "bass drum"
  volume  64
  wave    5
  attack  1 64
  decay   14 0
  plist   1
   00 G-3  sqr  320 ...
   01 D#3  tri  ... ...

instrument 10 "cymbal"
  volume  30
  wave    0
  attack  1 64
  decay   30 24
  sustain 10
  release 40 0
  plist   1
   00 G-5  noi  03A ...
   01 ---  ...  036 ...

instrument 11 "glockenspiel"
  volume  34
  wave    0
  attack  1 64
  decay   30 0
  plist   2
   00 +0   tri  798 ...
   01 ---  ...  ... ...
   02 ---  ...  ... ...
   03 ---  ...  700 ...

instrument 12 "tom"
  volume  56
  wave    3
  attack  1 64
  decay   10 0
  plist   1
   00 +0   sqr  320 ...
   01 +0   tri  218 ...
   02 ---  ...  218 ...
   03 ---  ...  218 ...
   04 ---  ...  218 ...
   05 ---  ...  218 ...
   06 ---  ...  218 ...
   07 ---  ...  218 ...

track 1   ; piccolo, the tune
   00 F-3  01  ... ...
   02 A#3  01  ... ...
   04 D-4  01  ... ...
   06 F-4  01  ... ...
   08 F-4  01  ... ...
   11 D-4  01  ... ...
   12 A#3  01  ... ...
   14 D-4  01  ... ...
   16 C-4  01  ... ...
   18 D#4  01  ... ...
   20 A-3  01  ... ...
   22 C-4  01  ... ...
   24 A#3  01  ... ...
   30 F-3  01  ... ...

track 2   ; piccolo, the tune goes on
   00 G-3  01  ... ...
   02 A#3  01  ... ...
   04 D#4  01  ... ...
   06 G-4  01  ... ...
   08 F-4  01  ... ...
   11 D-4  01  ... ...
   12 A#3  01  ... ...
   14 F-3  01  ... ...
   16 E-3  01  ... ...
   18 G-3  01  ... ...
   20 A#3  01  ... ...
   22 E-4  01  ... ...
   24 F-4  01  ... ...
   26 D#4  01  ... ...
   28 C-4  01  ... ...
   30 A-3  01  ... ...

track 3   ; piccolo, the cadence
   00 D-4  01  ... ...
   02 F-4  01  ... ...
   04 A#4  01  ... ...
   07 A-4  01  ... ...
   08 G-4  01  ... ...
   10 F-4  01  ... ...
   12 D#4  01  ... ...
   14 D-4  01  ... ...
   16 C-4  01  ... ...
   18 A-3  01  ... ...
   20 F-4  01  ... ...
   22 D#4  01  ... ...
   24 D-4  01  ... ...
   26 A#3  01  ... ...
   28 A#4  01  ... ...

track 4   ; glockenspiel doubling the tune
   00 F-2 11 740
   02 A#2 11
   04 D-3 11
   06 F-3 11
   08 F-3 11
   11 D-3 11
   12 A#2 11
   14 D-3 11
   16 C-3 11
   18 D#3 11
   20 A-2 11
   22 C-3 11
   24 A#2 11
   30 F-2 11

track 5   ; glockenspiel doubling the cadence
   00 D-3 11 740
   02 F-3 11
   04 A#3 11
   07 A-3 11
   08 G-3 11
   10 F-3 11
   12 D#3 11
   14 D-3 11
   16 C-3 11
   18 A-2 11
   20 F-3 11
   22 D#3 11
   24 D-3 11
   26 A#2 11
   28 A#3 11

track 6   ; tuba, the tune
   00 A#2 03 700
   04 F-3 03
   08 A#2 03
   12 F-3 03
   16 F-2 03
   20 C-3 03
   24 A#2 03
   28 F-3 03

track 7   ; brass on the off-beats, the tune
   02 A#3 04
   06 A#3 04
   10 A#3 04
   14 A#3 04
   18 F-3 05
   22 F-3 05
   26 A#3 04
   30 A#3 04

track 8   ; tuba, the tune goes on
   00 D#2 03 700
   04 A#2 03
   08 A#2 03
   12 F-3 03
   16 C-3 03
   20 G-2 03
   24 F-2 03
   28 C-3 03

track 9   ; brass on the off-beats, the tune goes on
   02 D#3 04
   06 D#3 04
   10 A#3 04
   14 A#3 04
   18 C-3 05
   22 C-3 05
   26 F-3 05
   30 F-3 05

track 10   ; tuba, the cadence
   00 A#2 03 700
   04 F-3 03
   08 G-2 03
   12 D-3 03
   16 F-2 03
   20 C-3 03
   24 A#2 03
   28 F-3 03

track 11   ; brass on the off-beats, the cadence
   02 A#3 04
   06 A#3 04
   10 A#3 04
   14 A#3 04
   18 F-3 05
   22 F-3 05
   26 A#3 04
   30 A#3 04

track 12   ; tuba, trio
   00 D#2 03 700
   04 A#2 03
   08 D#2 03
   12 A#2 03
   16 A#2 03
   20 F-2 03
   24 A#2 03
   28 F-2 03

track 13   ; tuba, trio, going home
   00 A#2 03 700
   04 F-2 03
   08 A#2 03
   12 F-2 03
   16 D#2 03
   20 A#2 03
   24 D#2 03
   28 A#2 03

track 14   ; snare, march
   00 C-3 07
   02 C-3 07 C18
   03 C-3 07
   04 C-3 08
   06 C-3 07
   08 C-3 07
   10 C-3 07 C18
   11 C-3 07
   12 C-3 07
   14 C-3 07
   16 C-3 07
   18 C-3 07 C18
   19 C-3 07
   20 C-3 08
   22 C-3 07
   24 C-3 08
   28 C-3 07
   30 C-3 07
   31 C-3 07

track 15   ; snare, busier, with flams
   00 C-3 07 ED2
   02 C-3 07 C18
   03 C-3 07
   04 C-3 07
   06 C-3 07 C18
   07 C-3 07
   08 C-3 08
   10 C-3 07
   12 C-3 07
   14 C-3 07 C18
   15 C-3 07
   16 C-3 07 ED2
   18 C-3 07 C18
   19 C-3 07
   20 C-3 07
   22 C-3 07 C18
   23 C-3 07
   24 C-3 08
   28 C-3 08
   30 C-3 07 ED2

track 16   ; bass drum, cymbal at the top
   00 C-3  10  700 ...
   04 C-3 09
   08 C-3 09
   12 C-3 09
   16 C-3 09
   20 C-3 09
   24 C-3 09
   28 C-3 09
   30 C-3 09

track 17   ; bass drum, cymbal at the end
   00 C-3  09  700 ...
   04 C-3 09
   08 C-3 09
   12 C-3 09
   16 C-3 09
   20 C-3 09
   24 C-3 09
   28 C-3 10

track 18   ; snare, the drum call
   00 C-3 08 C08 A10
   01 --- .. A10
   02 --- .. A10
   03 --- .. A10
   04 --- .. A10
   05 --- .. A10
   06 --- .. A10
   07 --- .. A10
   08 --- .. A10
   09 --- .. A10
   10 --- .. A10
   11 --- .. A10
   12 C-3 07
   16 C-3 07
   20 C-3 08 C10 A20
   21 --- .. A20
   22 --- .. A20
   23 --- .. A20
   24 --- .. A20
   25 --- .. A20
   26 --- .. A20
   27 --- .. A20
   28 C-3 07
   30 C-3 07

track 19   ; bass drum under the call
   00 C-3  09  700 ...
   12 C-3 09
   16 C-3 09
   24 C-3 09
   28 C-3 09

track 20   ; trumpet, trio 1
   00 G-3 06
   06 A#3 06
   08 D#4 06
   12 D-4 .. 310
   14 C-4 06
   16 A#3 06
   22 G#3 06
   24 F-3 06

track 21   ; piccolo trills, trio 1
   00 G-4  02  ... ...
   08 G-4  02  ... ...
   16 F-4  02  ... ...
   24 D-4  02  ... ...

track 22   ; trumpet, trio 2
   00 F-3 06
   02 G#3 06
   04 D-4 06
   08 C-4 06
   12 A#3 06
   16 A#3 06
   20 G-3 06
   22 A#3 06
   24 D#4 06 A01

track 23   ; piccolo trills, trio 2
   00 D-4  02  ... ...
   08 F-4  02  ... ...
   16 G-4  02  ... ...
   24 D#4  02  ... ...

track 24   ; snare, trio
   00 C-3 07
   04 C-3 07
   06 C-3 07 C18
   08 C-3 07
   12 C-3 07
   14 C-3 07 C18
   15 C-3 07
   16 C-3 07
   20 C-3 07
   22 C-3 07 C18
   24 C-3 08
   28 C-3 08

track 25   ; toms, far too many
   00 C-3  10  740 ...
   02 A#3 12
   03 A#3 12
   06 F-3 12
   07 F-3 12
   10 D-3 12
   11 D-3 12
   12 A#3 12
   14 F-3 12
   16 A#3 12
   17 G-3 12
   18 F-3 12
   19 D-3 12
   20 A#3 12
   21 G-3 12
   22 F-3 12
   23 D-3 12
   24 A#2 12
   26 A#2 12
   28 F-2 12
   30 A#2 12

track 26   ; snare rolls under the toms
   00 C-3 07 ED2
   02 C-3 07 C18
   03 C-3 07
   04 C-3 07
   06 C-3 07 C18
   07 C-3 07
   08 C-3 07 ED2
   10 C-3 07 C18
   11 C-3 07
   12 C-3 07
   14 C-3 07 C18
   15 C-3 07
   16 C-3 08 C08 A30
   17 --- .. A30
   18 --- .. A30
   19 --- .. A30
   20 --- .. A30
   21 --- .. A30
   22 --- .. A30
   23 --- .. A30
   24 --- .. A30
   25 --- .. A30
   26 --- .. A30
   27 --- .. A30
   28 C-3 07
   30 C-3 07

track 27   ; bass drum, all the beats
   00 C-3  09  700 ...
   02 C-3 09
   04 C-3 09
   06 C-3 09
   08 C-3 09
   10 C-3 09
   12 C-3 09
   14 C-3 09
   16 C-3 09
   20 C-3 09
   24 C-3 09
   26 C-3 09
   28 C-3 09
   30 C-3 09
   31 C-3 09

track 28   ; tuba holding on for the drums
   00 A#2  03  700 ...
   16 F-2 03
   24 F-2 03
   28 F-2 03

track 29   ; piccolo, the cadence and the last note
   00 D-4  01  ... ...
   02 F-4  01  ... ...
   04 A#4  01  ... ...
   07 A-4  01  ... ...
   08 G-4  01  ... ...
   10 F-4  01  ... ...
   12 D#4  01  ... ...
   14 D-4  01  ... ...
   16 C-4  01  ... ...
   18 A-3  01  ... ...
   20 F-4  01  ... ...
   22 A-4  01  ... ...
   24 A#4  01  ... ...
   28 A#3  01  ... ...

positions
;    picc.  tuba   brass  bdrum  glock  snare
  00 0      0      0      19     0      18     ; the drum call
  01 1      6      7      16     0      14     ; the tune
  02 2      8      9      17     0      14     ; the tune goes on
  03 1      6      7      16     4      15     ; again with bells
  04 3      10     11     17     5      15     ; the cadence
  05 21     12     20     16     0      24     ; trio in e flat
  06 23     13     22     17     0      24     ; trio, back home to e flat
  07 0      28     0      27     25     26     ; far too many drums
  08 1      6      7      16     4      15     ; the tune once more
  09 29     10     11     17     5      15     ; and the cadence, then the call again
