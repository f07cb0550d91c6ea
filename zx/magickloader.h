#pragma once
// Loading the ImageMagick module (zx/magickmodule) on the first picture that needs it.
#include <QString>

#include "zx/magickapi.h"

namespace zx {

// The module's table, loaded and initialised on the first call, once for the process and from any thread; null
// when the module cannot be loaded or initialised, with the reason in MagickModuleError(). LoadProgramModule
// (core/programmodule.h) finds it.
const TbMagickApi* MagickModule();
QString MagickModuleError();

// Throws std::runtime_error with the module's message (or why it is not there) when ok is 0; frees error.
void CheckMagick(int ok, char* error);

} // namespace zx
