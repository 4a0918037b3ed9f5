/*
 * Hands the four fields to the shared stream helper in one fixed order.
 */
#include "Variable.h"

#include "StreamFields.h"

void Variable::Serialize(CArchive &ar)
{
    gvSerializeFields(ar, msName, miType, msValue, msExtra);
}
