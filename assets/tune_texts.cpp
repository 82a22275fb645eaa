// The words the captions show for each tune: its title, its composer and the
// composer's notes. All lower case (the caption fonts have none other); a '^'
// joins a word to the smiley after it so a caption line never parts them.
#include "assets/tunes.h"

// Gives each tune its words in three parallel arrays indexed by tune number, the same index that
// tune_image and tune_length use. Entry n of each must describe the same tune, so reordering tunes
// means moving all three together; the last entry, 8, is bonus_tune. The size tune_count makes an
// extra entry a compile error, but a missing one only leaves a null pointer at the end.
const char *const tunename[tune_count] = {
    "meadow at dawn",
    "the garden theme",
    "long way round",
    "dew on the leaves",
    "bumblebee sprint",
    "the last petal",
    "the wind-up snail",
    "ladybird shuffle",
    "the cloud brigade",
};

// Names repeat on purpose, one entry for each tune and not for each composer: entries 5 to 8 are
// four tunes by one hand.
const char *const author[tune_count] = {
    "little wren", "clover", "little wren", "moss", "bramble",
    "sorrel",      "sorrel", "sorrel",      "sorrel",
};

// Commas part the notes, and literals without one between them join. A comma lost after the first
// note would still compile: entry 0 would hold two notes, the later ones would move down by one
// and entry 8 would be null. In "that^:)" there is no space at which a line could break, and '^'
// is not in fntab.
const char *const authnotes[tune_count] = {
    "this one starts in the dark, with one soft pad and a few stars. every title "
    "that floats by brings a new voice along, and when the sun comes up the whole "
    "tune is there. i wrote it at five in the morning, waiting for exactly that^:)",

    "the tune we hum while watering. f major, a bass that bounces in octaves and a "
    "little square lead that hops from flower to flower. halfway through a slide "
    "whistle wanders into the shade, just because it could^:)",

    "the long one. it sets off in e minor, climbs over the hills, gets lost in the "
    "mist where bells ring over soft chords and a pad, and then comes back a "
    "fourth higher with everything at once. pack a sandwich^;)",

    "slow and soft, for lying in the grass. the flute is a plain triangle with a "
    "late vibrato, the rippling chords are two instruments, one major and one "
    "minor, each playing its own arpeggio, and the bells are ring modulation "
    "turned down very low.",

    "as fast as a bee late for lunch. the bass is a sawtooth with a filter that "
    "snaps shut on every note, and the drums never sit still. turn it up and run "
    "a lap around the garden^:)",

    "a small sad song for the petal that falls last. it is in a minor, the lead "
    "sighs and its echo sighs three rows behind, and glass chords hold the rest. "
    "it does not say much, but it means all of it.",

    "a music box that a snail carries on its back. first you hear it wound up, the "
    "ratchet going faster and faster, then a little waltz in f on ring-modulated "
    "tines, and at the end it runs down and sags, and off it goes again^:)",

    "a ladybird with a very good pair of shoes. the sixteenths are shuffled, long "
    "short long short, the bass slaps and pops, the clav never plays where you "
    "expect it, and two horns keep to the guide tones.",

    "you found the cloud! this is its marching band: a drum call, a march in b "
    "flat with a piccolo on top, a trio in e flat for the trumpet, and far too "
    "many drums for something made of water vapour^:)",
};
