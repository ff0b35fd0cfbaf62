#pragma once

// The one place the backend takes <windows.h> from, with the narrow (ANSI) API the
// installer's char paths go to, whatever UNICODE says.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
