#!/usr/bin/env python3
"""render_second.py: the replayer's shared library from Python (ctypes, no
build step): loads a QBL or AHX module file and writes its first second as a
44 100 Hz 16-bit stereo WAV file.

  python3 render_second.py song.qbl song.wav [path/to/libflorisong_replayer.so.2]
"""
import ctypes
import sys
import wave

RATE = 44100


def open_library(path):
    lib = ctypes.CDLL(path)
    lib.qbl_LoadTune.argtypes = [ctypes.c_char_p, ctypes.c_uint32, ctypes.c_int32]
    lib.qbl_LoadTune.restype = ctypes.c_void_p  # the record stays opaque here
    lib.qbl_RenderInt16.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int16), ctypes.c_long]
    lib.qbl_RenderInt16.restype = ctypes.c_long
    lib.qbl_FreeTune.argtypes = [ctypes.c_void_p]
    lib.qbl_FreeTune.restype = None
    lib.qbl_GetLastErrorMessage.restype = ctypes.c_char_p
    return lib


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: render_second.py MODULE OUT.wav [LIBRARY]")
    lib = open_library(sys.argv[3] if len(sys.argv) == 4 else "libflorisong_replayer.so.2")
    tune = lib.qbl_LoadTune(sys.argv[1].encode(), RATE, 4)
    if not tune:
        print(lib.qbl_GetLastErrorMessage().decode())
        sys.exit(1)
    samples = (ctypes.c_int16 * (2 * RATE))()
    got = lib.qbl_RenderInt16(tune, samples, RATE)
    lib.qbl_FreeTune(tune)
    if got != RATE:
        sys.exit("render failed")
    with wave.open(sys.argv[2], "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(bytes(samples))  # little-endian, as the machine's int16


if __name__ == "__main__":
    main()
