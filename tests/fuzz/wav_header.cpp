// The WAV header of a sound file on any bytes. A header it takes must give
// a format the player can size its buffers by.
#include <cstdint>
#include <cstdlib>

#include "app/base/sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    sound_wav_format format{};
    if (sound_wav_header(data, size, &format) == 0 &&
        (format.channels < 1 || format.channels > 8 || format.bits != 16 || format.rate == 0))
        abort();
    return 0;
}
