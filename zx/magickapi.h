#pragma once
// The table of functions the ImageMagick module (zx/magickmodule) gives the program. Only plain types cross it,
// so the program does not link ImageMagick and loads it on the first picture that needs it. Each function
// returns 1 when it worked; otherwise 0 and, when error is given, a message the caller frees with Free.
#include <cstddef>
#include <cstdint>

extern "C" {

// Raised whenever the table changes; a module of another version is not used.
#define TB_MAGICK_API_VERSION 1
#define TB_MAGICK_API_SYMBOL "tb_magick_api"

struct TbMagickApi {
    int Version;
    // Initialises ImageMagick for the process (on every call; the caller calls it once).
    int (*Init)(char** error);
    // A looping two-frame GIF of two pictures of palette indices (one byte per pixel); palette entries are
    // 0xAARRGGBB. The bytes are in *out (freed with Free), *size of them.
    int (*FlashGIF)(int width, int height, const uint32_t* palette, int colours, const uint8_t* frame1,
                    const uint8_t* frame2, unsigned char** out, size_t* size, char** error);
    // A picture file's bytes as a GIF.
    int (*ToGIF)(const unsigned char* data, size_t size, unsigned char** out, size_t* outSize, char** error);
    // ImageMagick's mapping of a BGRA picture (rows without padding) onto a palette, with or without error
    // diffusion, into bgra (width * height * 4 bytes).
    int (*Remap)(int width, int height, const unsigned char* bgra, const uint32_t* palette, int colours, int dither,
                 unsigned char* out, char** error);
    // A BGRA picture resized to toWidth x toHeight with the filter of a resample entry (0..18), into out.
    int (*Resize)(int width, int height, const unsigned char* bgra, int resample, int toWidth, int toHeight,
                  unsigned char* out, char** error);
    void (*Free)(void* p);
};
}
