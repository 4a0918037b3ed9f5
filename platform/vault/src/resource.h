// Resource ids of ZemVault.dll.
#pragma once
#define IDR_ZEMVAULT 101
#define IDR_ZEMSTRINGSERVICE 102
