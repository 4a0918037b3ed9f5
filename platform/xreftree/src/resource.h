// Resource ids of XRefTree.dll.
#pragma once
#define IDR_FILEREFLISTCONTROL 101
