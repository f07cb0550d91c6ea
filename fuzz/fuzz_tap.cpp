// Tape images: every block length, flag and parity the reader may meet.
#include <cstddef>
#include <cstdint>

#include "zx/containers.h"
#include "zx/tap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        // The input bytes become the tape; a loading error thrown by it or by any later call ends
        // the run without a fault.
        zx::TAP tape(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
        // Blocks are counted from 1 up to BlockCount inclusive.
        for (int i = 1; i <= tape.BlockCount(); ++i) {
            const zx::TTAPBlock* block = tape.GetBlock(i);
            (void)block->GetWord(block->GetLen() - 1);
            // Name is read only from blocks whose dynamic type is THeaderBlock; other blocks skip
            // it.
            if (const auto* header = dynamic_cast<const zx::THeaderBlock*>(block))
                (void)header->Name();
        }
        (void)zx::TapeScreens(tape);
    } catch (const zx::ETapeLoadingError&) {
    }
    return 0;
}
