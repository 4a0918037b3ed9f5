// Tests run in a single-threaded apartment with OLE started, as the vault client's UI thread does:
// the clipboard, drag and drop and dialogs need it.
#include <gtest/gtest.h>
#include <ole2.h>

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (FAILED(OleInitialize(nullptr)))
        return 2;
    int rc = RUN_ALL_TESTS();
    OleUninitialize();
    return rc;
}
