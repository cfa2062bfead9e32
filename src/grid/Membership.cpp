/*
 * Refusing the question, the edit or the post ends with false; a set already being edited is used
 * as it is.
 */
#include "grid/Membership.h"

#include "platform/db/DataSet.h"
#include "platform/ui/Msg.h"

bool ConfirmMembership(DataSet &dataSet)
{
    if (!Msg::confirm(QStringLiteral("确定要将该同志提交到党员信息表中吗？")))
        return false;
    if (!dataSet.isEditing() && !dataSet.edit())
        return false;
    dataSet.fieldByName(QStringLiteral("状态"))->setAsString(QStringLiteral("正式"));
    return dataSet.post();
}
