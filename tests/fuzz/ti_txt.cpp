// The MSP430 TI-TXT loader on any text: an image it accepts ends inside
// the micro's address space, and a text it refuses leaves nothing to
// upload.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "brenmar/update/msp_txt_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 0x7fffffff)
        return 0;
    fflush(stdout);
    const int saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
    const int rc = msp_load_txt_from_buf(data, static_cast<int>(size), 0xFF);
    fflush(stdout);
    dup2(saved, 1);
    close(saved);

    const int end = msp_data_end();
    const int highest = msp_data_highest();
    bool ok;
    if (rc < 0)
        ok = end == 0 && highest == -1;
    else
        ok = rc % 16 == 0 && rc <= MSP_IMAGE_SIZE && end <= MSP_IMAGE_SIZE && (highest < 0) == (end == 0) &&
             (highest < 0 || (end > highest && end - highest <= 16 && rc >= highest));
    if (!ok) {
        fprintf(stderr, "ti_txt: result %d, end %d, highest %d\n", rc, end, highest);
        abort();
    }
    return 0;
}
