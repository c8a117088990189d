/*
 * Defines the per-thread error code, which starts at 0 in each thread.
 */
#include "store/last_error.h"

thread_local int g_last_error = 0;
