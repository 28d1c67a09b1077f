// The one-time move of LUT files that older firmware stored on the flash
// ("/media/flash/luts/stored", listed in its "stored-luts.cfg") into the
// "internal_copied" look store. Converted entries leave the list on the
// medium 32 at a time, so a run cut short by a power loss goes on at the
// next start, which copies at most those 32 again; an entry that cannot be
// converted stays for the next start.
#pragma once

// Runs at start-up, after the look stores exist. 0 when nothing is left to
// do or the rest waits for the next start; -1 when the list cannot be read
// or rewritten.
int lutcopied_store_convert(void);
