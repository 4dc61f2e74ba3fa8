// Division of 64-bit values by 32-bit ones without the compiler's general 64-bit division.
#pragma once
#include <stdint.h>

/* n / d for d > 0, with the remainder in *rest when rest is given. Exact for every n. */
uint64_t divide_u64(uint64_t n, uint32_t d, uint32_t* rest);
