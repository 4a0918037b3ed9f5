// Resource ids of the test program.
#pragma once

#define IDR_MAPPED 300
