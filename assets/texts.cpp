// The box texts and the idle captions. Box markup: '|' centre, '{' left,
// '}' right, at the start of a line; the mode holds until the next one.
// The fonts have lower-case letters, digits and ! = . , : ; ( ) " / _ - # % * ' ? @
// only; anything else prints as a blank.
#include "assets/texts.h"

// Holds the words of the garden's text box and of the idle captions as constant strings; nothing
// here runs. Each box text is one string: neighbouring literals join with nothing between them, so
// a literal that stops mid-sentence needs its trailing space, and a line ends only at a \n.
// othertexts then puts the eight static arrays in petal order, while idle_captions ends with a
// null. In this first text the titles repeat tunename[0] to tunename[8] by hand, so a renamed tune
// must be changed in both places. The lone "{" before "click a petal" ends the centring begun for
// the bonus title.
static const char welcome[] =
    "|welcome, friend!\n"
    "\n"
    "{hello, and thank you for stopping by our little garden!\n"
    "\n"
    "florisong is a music disk: nine small chip tunes, grown from a synth that "
    "lives inside this program. nothing is sampled, every note is made while "
    "you listen.\n"
    "\n"
    "what grows here:\n"
    "\n"
    "- eight tunes, one on each petal of the big flower\n"
    "- one bonus tune, hidden in a cloud\n"
    "- eight little texts on the petals of the small flower, like this one\n"
    "- little butterflies, who tumble when you tap them\n"
    "\n"
    "the petals play:\n"
    "\n"
    "|meadow at dawn\n"
    "the garden theme\n"
    "long way round\n"
    "dew on the leaves\n"
    "bumblebee sprint\n"
    "the last petal\n"
    "the wind-up snail\n"
    "ladybird shuffle\n"
    "\n"
    "{and a cloud plays:\n"
    "\n"
    "|the cloud brigade\n"
    "\n"
    "{"
    "click a petal to pluck it. click a flower's head and it grows its petals "
    "back. "
    "drag this box by its body, scroll it with the arrows or the knob, and "
    "close it with the button in its corner.\n"
    "\n"
    "return pauses the music. it starts as loud as it goes: left shift turns "
    "it down and space back up. f switches to full screen and escape leaves "
    "at once. when you are done, click the sun and it will set for you.\n";

// Roles stand on the left and names on the right, so the mark changes on every line of the list;
// under music the first '}' would hold for the names after it, and repeating it changes nothing.
// Those five names are the distinct entries of author in tune_texts.cpp, in order of first
// appearance, so a new composer there needs a line here. File names and font names are in lower
// case as well, because a capital would leave a gap.
static const char credits[] =
    "|credits\n"
    "\n"
    "{code and synth\n"
    "}moss\n"
    "{garden and sky\n"
    "}moss\n"
    "{letters, boxes\n"
    "}little wren\n"
    "{font tools\n"
    "}little wren\n"
    "{fonts\n"
    "}the dejavu team\n"
    "{words\n"
    "}bramble\n"
    "{music\n"
    "}little wren\n"
    "}clover\n"
    "}moss\n"
    "}bramble\n"
    "}sorrel\n"
    "\n"
    "{each tune names its composer at the top of the screen when it starts, "
    "with a few words about the piece.\n"
    "\n"
    "{the words are set in dejavu sans bold and the intro's letters in dejavu "
    "sans mono bold, two free fonts. our own little tools turn them into "
    "pixels for small screens.\n"
    "\n"
    "the fonts are copyright (c) 2003 bitstream, inc., all rights reserved; "
    "bitstream vera is a trademark of bitstream, inc., and the dejavu changes "
    "are in the public domain. they keep their own licence, the bitstream "
    "vera terms, which must go with every copy: it is in the file "
    "assets/license.fonts of the source, in the copyright file of the "
    "installed disk, and under licences on the page.\n"
    "\n"
    "the code of this disk is free under the mit licence, and the tunes, "
    "texts and pictures under creative commons attribution 4.0 (cc by 4.0): "
    "share them, change them, and name us. the file license tells all.\n"
    "\n"
    "|made with love, tea and far too many late evenings.\n";

// The '|' before "everyone" centres six paragraphs, down to "and you": the blank lines between
// them carry no mark and so leave the mode alone. The closing '{' is needed to bring the last
// paragraph back to the left.
static const char greetings[] =
    "|greetings\n"
    "\n"
    "{warm hellos, in no order at all, to:\n"
    "\n"
    "|everyone who still writes music for tiny machines\n"
    "\n"
    "the people who keep old computers humming\n"
    "\n"
    "whoever left the first tracker sheet on a train seat and made someone "
    "curious\n"
    "\n"
    "our families, who heard the same four bars for weeks\n"
    "\n"
    "the bees in the back garden, our first listeners\n"
    "\n"
    "and you, for clicking this petal.\n"
    "\n"
    "{if you make something small and lovely, send it into the world. we "
    "would love to hear it.\n";

// The steps rely on the tune number being the same everywhere: a score whose name starts with 3 is
// tune 3, and its words are tunename[3], author[3] and authnotes[3]. The "nine scores" follow
// tune_count, so a change of that count makes this text wrong. The lines that begin with a digit
// carry no mark and stay left-aligned under the '{' above them.
static const char tools[] =
    "|make a tune\n"
    "\n"
    "{every tune on this disk began as a plain text score: one file per tune, "
    "in the folder assets/tunes of the source. a score reads like a tracker "
    "sheet, row after row, with the instruments written out above.\n"
    "\n"
    "building the source also builds the tools, in the folder build. "
    "build/qblplay plays a score through your speakers and starts again "
    "where it was each time you save it, build/qblrender plays a score or "
    "a module into a wav file, and build/qblscore turns a score into a "
    "module. so you can listen without starting the garden.\n"
    "\n"
    "to write a new tune:\n"
    "\n"
    "1. copy a score you like and give it a new name.\n"
    "2. play it with build/qblplay and leave it playing.\n"
    "3. change the notes, the drums, the instruments, and save: you hear "
    "it at once.\n"
    "4. when you like it, build/qblrender makes a wav file of it, straight "
    "from the score.\n"
    "5. to hear it in the garden, let it take the place of one of the nine "
    "scores, with the same number at the front of its name. run "
    "build/qblscore --generate, then build the program again. the words "
    "the captions show for it go in tune_texts.cpp, in the folder assets.\n"
    "\n"
    "the notes on the format sit right next to the scores. start small: one "
    "bass line, one melody. the rest grows by itself.\n";

// The "fifty times a second" matches the replay frame of 20 ms that play_silently counts with
// (1000 / 20 = 50); keep the two in step.
static const char note_moss[] =
    "|from moss\n"
    "\n"
    "{i wanted a program you could hold in one hand: no files, no installer, "
    "just a garden that starts singing.\n"
    "\n"
    "the synth was the fun part. every sound is a little wave made at start-up, "
    "pushed through filters and envelopes fifty times a second. the first "
    "time the bass line came out right i walked around the room grinning.\n"
    "\n"
    "the hardest part was the petals. they kept falling through the ground. "
    "now they land, and they stay.\n";

// One '{' serves all three paragraphs, since no later line starts with a mark. Inside a paragraph
// there is no \n, so its line breaks on the screen do not come from the way the source is split.
static const char note_wren[] =
    "|from little wren\n"
    "\n"
    "{the letters of the intro come from a free font, dejavu sans mono bold. "
    "i wrote the little tool that cuts them out at twenty pixels square, "
    "which is about the size of a postage stamp on an old screen, and gives "
    "every letter a black line around it so it still reads against the "
    "stars.\n"
    "\n"
    "the flowers are only triangles and circles. i like that: if you look "
    "closely you can see how they are made, and if you lean back they are "
    "just flowers.\n"
    "\n"
    "my favourite moment is the sunrise, when the planet turns green.\n";

// What it says of capitals is literal: fntab holds a to z, digits and punctuation, so even the
// word "i" must stay small, or a blank cell would take its place.
static const char note_bramble[] =
    "|from bramble\n"
    "\n"
    "{i wrote the little words you see floating at the top of the screen, and "
    "the texts in this box.\n"
    "\n"
    "we wanted it to feel like a friend showing you their garden: no hurry, "
    "nothing to win, a few things to find. if you leave it alone for a while "
    "it will talk to you.\n"
    "\n"
    "everything is written in small letters, because the font has no capitals. "
    "i have come to like it. it sounds softer, somehow.\n";

// In the signature the '|' is markup and the '-' after it is a drawn glyph. The line above has
// already set centring, so this second '|' only restates it.
static const char goodbye[] =
    "|see you soon\n"
    "\n"
    "{that is all from us. the tunes go on as long as you like, and a click "
    "on a flower's head gives it new petals.\n"
    "\n"
    "when it is time, click the sun. it will set slowly, and the garden "
    "will go to sleep.\n"
    "\n"
    "|thank you for listening!\n"
    "\n"
    "|- the seed gardeners\n";

// The index is the petal's number, so reordering the entries moves texts to other petals. A ninth
// entry would not compile, but a missing one would quietly become a null pointer. The header's
// extern declaration gives this const array external linkage; without that include it would be
// visible in this file only.
const char *const othertexts[8] = {welcome,   credits,   greetings,    tools,
                                   note_moss, note_wren, note_bramble, goodbye};

// Six captions sit at 0 to 5 and the null at 6 marks the end, so code that picks by index must
// stay below 6. To add one, keep the null last and raise the size here and in texts.h. These
// strings carry no box markup, and the volume and sun hints repeat what the welcome text says.
const char *const idle_captions[7] = {
    "click a flower's head for new petals",
    "one of the clouds hums a secret",
    "try to tap a little butterfly",
    "the small flower has stories to tell",
    "space and left shift set the volume",
    "the sun will set when you click it",
    nullptr,
};
