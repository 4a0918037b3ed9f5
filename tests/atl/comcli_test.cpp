// CComPtr, CComQIPtr, CComBSTR and CComVariant.
#include <gtest/gtest.h>

#include "atl_test_module.h"

namespace {

TEST(ComCli, Placeholder)
{
    CComBSTR s(L"ab");
    EXPECT_EQ(2u, s.Length());
}

} // namespace
