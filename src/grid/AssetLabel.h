#pragma once

#include <QString>

class QWidget;

// The bar-code label of an asset record ("条码" of the grid window, "窗体打印" of the asset
// register's data form): the label template "模板\tiaoma.frm" over the record's label query,
// shown in the preview "标签预览".
namespace AssetLabel {

// The label query: its fields are bh, mc, lb, xh, sccj, ccrq, bm, syqk, cfdd and bgy; one
// parameter :bh, the record's 编号.
QString LabelSql();

// Shows the label of the asset with the number; "报表文件tiaoma.frm未发现错误!" when the
// template is missing or cannot be laid out.
void PrintAssetLabel(const QString &number, QWidget *parent = nullptr);

} // namespace AssetLabel
