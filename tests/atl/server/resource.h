// Resource ids of the test COM server.
#pragma once

#define IDR_ATLTESTMODULE 100
#define IDR_ATLTESTOBJECT 101
#define IDR_ATLTESTSOLO 102
#define IDS_TABLE_FAILURE 200
