#include "zx/fontfiles.h"

const TEmbeddedFont EmbeddedFonts[4] = {
    {"ZXSpectrumNext", ":/fonts/ZXSpectrumNext.ttf"},
    {"Source Code Pro", ":/fonts/SourceCodePro-Regular.ttf"},
    {"Source Code Pro Black", ":/fonts/SourceCodePro-Black.ttf"},
    {"Source Code Pro Medium", ":/fonts/SourceCodePro-Medium.ttf"},
};

const char* const NarrowSpectrumFontResource = ":/fonts/ZXSpectrumNext-Narrow.ttf";
