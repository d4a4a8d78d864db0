// Whether this build trades speed for code size: the size-optimised build (the self-extracting
// module, whose every byte each installer carries) takes rolled loops where the fast build
// unrolls. Both forms compute the same; the choice can be forced with -DQOR_SMALL_CODE=0 or 1.
#pragma once

#ifndef QOR_SMALL_CODE
#if defined(__OPTIMIZE_SIZE__)
#define QOR_SMALL_CODE 1
#else
#define QOR_SMALL_CODE 0
#endif
#endif
